// The echo's check against its model, shared by the tests of each of its forms.
#pragma once

#include <functional>

using EchoCall = std::function<unsigned char*(const unsigned char*, const unsigned char*,
                                              unsigned char*, bool&, bool&)>;

// `withCr` must take any input; `withoutCr` is given only input without a CR.
void CheckEchoForm(const EchoCall& withCr, const EchoCall& withoutCr);
