/*
 * Connects libFuzzer to the lobby message body, starting the headless platform once before any
 * input.
 */
#include <cstddef>
#include <cstdint>

#include "fuzz_inputs.h"
#include "inputs_lobby.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzBeginPlatform();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzLobbyMessages(data, size);
  return 0;
}
