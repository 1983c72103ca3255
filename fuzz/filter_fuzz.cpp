// The whole filter, in-process over scripted reads, against the model: the echo of every
// line, the trace, the report and the exit status, for every switch combination, with
// the input cut into reads of a size the fuzzer picks, into blocks of a few bytes and
// through an output buffer of a few hundred, so that short inputs reach every block
// edge and fill the output buffer many times over.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fake_sys.h"
#include "model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const Model::Switches on{(data[0] & 1) != 0, (data[0] & 2) != 0, (data[0] & 4) != 0,
                           (data[0] & 8) != 0, (data[0] & 16) != 0};
  const std::size_t chunk = data[1] % 64 + 1;
  const int count = data[2] % 10 + 1;
  const std::size_t blockSize = data[3] % 128 + 1;
  // Sizes below the smallest that the echo works in count as that one.
  const std::size_t outputSize = std::size_t{data[4]} % 64 * 16 + 1;
  std::size_t at = 5;
  std::vector<std::string> texts, params;
  for (int i = 0; i < count && at < size; ++i) {
    // Mostly short texts, now and then one long enough to be compared within a budget.
    const std::size_t wanted = data[at] < 0xF0 ? data[at] % 6 + 1 : 60 + (data[at] & 0x0F) * 8;
    ++at;
    const std::size_t length = std::min(wanted, size - at);
    std::string text(reinterpret_cast<const char*>(data + at), length);
    at += length;
    // A parameter is a C string that is neither empty nor a switch.
    for (char& c : text) {
      if (c == '\0') c = 'y';
    }
    if (text.empty() || text[0] == '-' || text[0] == '/') text.insert(0, "x");
    texts.push_back(text);
  }
  if (texts.empty()) return 0;  // the usage screen; the end-to-end tests cover it
  const char* letters[] = {"/Q", "-r", "/u", "-N", "/Verbose"};
  for (int i = 0; i < 5; ++i) {
    if ((data[0] >> i & 1) != 0) params.push_back(letters[i]);
  }
  params.insert(params.end(), texts.begin(), texts.end());
  FakeSys::Script script;
  script.Input.assign(reinterpret_cast<const char*>(data + at), size - at);
  script.ReadChunk = chunk;
  script.BlockSize = blockSize;
  script.OutputSize = outputSize;
  int status = 0;
  const std::string want = Model::Run(texts, on, script.Input, status);
  const FakeSys::Result got = FakeSys::Run(params, script);
  if (got.Out != want || got.Status != status || !got.Err.empty()) std::abort();
  return 0;
}
