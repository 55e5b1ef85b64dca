#include "platform/rtl/Services.h"
#include <gtest/gtest.h>

namespace {

class TGreeter {
 public:
  virtual ~TGreeter() = default;
  virtual int Hello() { return 1; }
};

class TGreeterDouble : public TGreeter {
 public:
  explicit TGreeterDouble(int Answer) : FAnswer(Answer) {}
  int Hello() override { return FAnswer; }

 private:
  int FAnswer;
};

// Constant-initialised, as the services' instances are.
constinit TService<TGreeter> Greeter;

}  // namespace

TEST(Service, InstallReturnsThePreviousAndNullRestoresTheDefault) {
  TGreeterDouble a(2), b(3);
  EXPECT_EQ(Greeter.Get().Hello(), 1);

  EXPECT_EQ(Greeter.Set(&a), nullptr);
  EXPECT_EQ(&Greeter.Get(), &a);
  EXPECT_EQ(Greeter.Set(&b), &a);
  EXPECT_EQ(Greeter.Get().Hello(), 3);

  // Handing back what Set returned undoes the installation.
  EXPECT_EQ(Greeter.Set(&a), &b);
  EXPECT_EQ(Greeter.Get().Hello(), 2);

  EXPECT_EQ(Greeter.Set(nullptr), &a);
  EXPECT_EQ(Greeter.Get().Hello(), 1);
  EXPECT_EQ(Greeter.Set(nullptr), nullptr);

  // The default installed by address counts as the default.
  TGreeter& standard = Greeter.Get();
  EXPECT_EQ(Greeter.Set(&standard), nullptr);
  EXPECT_EQ(Greeter.Set(&a), nullptr);
  EXPECT_EQ(Greeter.Set(nullptr), &a);
  EXPECT_EQ(&Greeter.Get(), &standard);
}
