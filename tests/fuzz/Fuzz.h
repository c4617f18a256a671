#pragma once
// The entry point every fuzz target defines: libFuzzer calls it with generated inputs (a fuzzing
// session), and the replay driver with each file of the target's checked-in corpus (ctest). An
// input the target refuses cleanly returns 0; a crash, a sanitizer report or an exception of any
// other kind than the one the target's parser promises is a fault.
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
