#pragma once
#include <cstddef>
#include <cstdint>

// The entry point libFuzzer's driver calls; each fuzz target defines it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
