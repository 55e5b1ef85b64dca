// Runs a test once per crypto provider: the provider is selected before the
// test and the previous one restored after it. libcrypto must be there (the
// build copies it beside the test executable).
#pragma once
#include "crypto_mail/crypto/CryptProvider.h"
#include <gtest/gtest.h>
#include <string>

class TProviderTest : public testing::TestWithParam<TCryptProviderKind> {
 protected:
  void SetUp() override {
    FPrevious = CryptProvider().Kind();
    ASSERT_TRUE(SelectCryptProvider(GetParam())) << "libcrypto-3-x64.dll is not beside the test executable";
    ASSERT_EQ(CryptProvider().Kind(), GetParam());
  }
  void TearDown() override { SelectCryptProvider(FPrevious); }

 private:
  TCryptProviderKind FPrevious = cpCng;
};

inline std::string ProviderName(const testing::TestParamInfo<TCryptProviderKind>& Info) {
  return Info.param == cpCng ? "Cng" : "LibCrypto";
}

#define INSTANTIATE_FOR_PROVIDERS(Suite) \
  INSTANTIATE_TEST_SUITE_P(, Suite, testing::Values(cpCng, cpLibCrypto), ProviderName)
