// Both programs read and write numbers as text with "." for the decimal point, so both
// pin the numeric locale to "C" and refuse to run when it still writes anything else.
#pragma once

#include <clocale>
#include <cstring>

namespace qfmt {

// Sets the numeric locale to "C". Returns the decimal point it writes when that is not
// ".", else null: the empty text when the locale gives none.
inline const char* pinNumericLocale() {
    std::setlocale(LC_NUMERIC, "C");
    const std::lconv* lc = std::localeconv();
    const char* point = lc && lc->decimal_point ? lc->decimal_point : "";
    return std::strcmp(point, ".") == 0 ? nullptr : point;
}

}  // namespace qfmt
