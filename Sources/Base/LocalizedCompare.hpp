#pragma once
#include <string>
#include <string_view>

namespace kestrava {

// Names in the order a person reading Portuguese (or another Latin-script
// language) expects: letters compare without case and accents ("Área" sits
// with "area", before "beta"), runs of digits compare as numbers ("Sala 2"
// before "Sala 10"). Names equal so far are ordered by their bytes, so the
// order is total. Negative, zero or positive, as strcmp.
int localizedCompare(std::string_view a, std::string_view b) noexcept;

// ASCII letters without case, runs of digits as numbers (leading zeros
// aside), other bytes as unsigned values; no tie-break. Negative, zero or
// positive.
int naturalCompare(std::string_view a, std::string_view b) noexcept;

// Lower case, with the accents of the Latin-1 and Latin Extended-A letters
// dropped (UTF-8 in and out); other characters are kept as they are.
std::string foldedForComparison(std::string_view text);

}  // namespace kestrava
