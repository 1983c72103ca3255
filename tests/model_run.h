// The whole filter run in-process over the scripted kernel, held against the plain model
// of its output: the ways to run it (switches and texts) and the comparison.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytes.h"
#include "fake_sys.h"
#include "model.h"

// One way to run: the switches (as the model and as parameters) and the texts.
struct Way {
  const char* Name;
  Model::Switches On;
  std::vector<std::string> Texts;
};

inline std::vector<std::string> ParamsOf(const Way& way) {
  std::vector<std::string> params = way.Texts;
  const char* letters[] = {"/Q", "/R", "/U", "/N", "/V"};
  const bool on[] = {way.On.Quiet, way.On.Report, way.On.Uppercase, way.On.Invert, way.On.Verbose};
  for (int i = 0; i < 5; ++i) {
    if (on[i]) params.push_back(letters[i]);
  }
  return params;
}

inline std::string ModelOut(const Way& way, const std::string& input, int& status) {
  return Model::Run(way.Texts, way.On, input, status);
}

// The run in-process under `script` against the model, output and exit status.
inline ::testing::AssertionResult AgreesWithModel(const Way& way, FakeSys::Script script) {
  int status = 0;
  const std::string want = ModelOut(way, script.Input, status);
  const FakeSys::Result got = FakeSys::Run(ParamsOf(way), script);
  if (!got.Err.empty()) return ::testing::AssertionFailure() << "message: " << got.Err;
  if (got.Status != status) {
    return ::testing::AssertionFailure() << "status " << got.Status << ", want " << status;
  }
  return SameBytes(got.Out, want);
}
