// The 13-cell number field, shaped like 2,147,483,647.

#include <array>

#include "textui/textui.h"

namespace textui {

namespace {

constexpr std::array<std::int32_t, 10> Divisors = {1000000000, 100000000, 10000000, 1000000, 100000,
                                                   10000,      1000,      100,      10,      1};
constexpr int FieldLength = 13;

// A separator follows the billions, the millions and the thousands digit.
constexpr bool SeparatorAfter(std::size_t digit_index) {
    return digit_index == 0 || digit_index == 3 || digit_index == 6;
}

}  // namespace

void PutNumber(int column, int row, std::int32_t value, std::uint8_t attribute) {
    char field[FieldLength + 1] = {};
    int length = 0;
    bool started = false;
    std::int32_t remaining = value;
    for (std::size_t i = 0; i < Divisors.size(); ++i) {
        int digit = 0;
        // Compared as signed numbers: a value with its top bit set never
        // reaches a divisor and leaves the field blank.
        while (remaining >= Divisors[i]) {
            remaining -= Divisors[i];
            ++digit;
        }
        if (digit != 0) started = true;
        field[length++] = started ? static_cast<char>('0' + digit) : ' ';
        if (SeparatorAfter(i)) field[length++] = started ? ',' : ' ';
    }
    PutText(field, column, row, attribute);
}

}  // namespace textui
