// What the interface accepts at compile time: the forms of Validate take
// options records, never a Result, though a Result holds the same fields,
// for a passphrase and for a meter alike.
#include <gtest/gtest.h>
#include <phrasemeter/lib.h>

#include <cstddef>
#include <string_view>
#include <type_traits>
#include <utility>

namespace {

using phrasemeter::Options;
using phrasemeter::Result;

template <typename, typename... Arguments>
struct ValidateAccepts : std::false_type {};
template <typename... Arguments>
struct ValidateAccepts<
    std::void_t<decltype(phrasemeter::Validate(std::declval<Arguments>()...))>,
    Arguments...> : std::true_type {};
template <typename... Arguments>
constexpr bool kValidateAccepts =
    ValidateAccepts<void, std::string_view, Arguments...>::value;
template <typename... Arguments>
constexpr bool kValidateAcceptsForMeter =
    ValidateAccepts<void, const phrasemeter::Meter&, Arguments...>::value;

// Every form takes options records, as values, lvalues or const references.
static_assert(kValidateAccepts<>);
static_assert(kValidateAccepts<Options>);
static_assert(kValidateAccepts<Options&>);
static_assert(kValidateAccepts<const Options&>);
static_assert(kValidateAccepts<const Options&, Options>);
static_assert(kValidateAccepts<Options&, const Options&, Options&>);
static_assert(kValidateAccepts<const Options*, std::size_t>);
static_assert(kValidateAccepts<Options*, int>);
static_assert(kValidateAccepts<std::nullptr_t, std::size_t>);

// A Result in any place of a record is refused.
static_assert(!kValidateAccepts<Result>);
static_assert(!kValidateAccepts<Result&>);
static_assert(!kValidateAccepts<const Result&>);
static_assert(!kValidateAccepts<const Result&, const Options&>);
static_assert(!kValidateAccepts<const Options&, Result&>);
static_assert(!kValidateAccepts<Result, Result>);
static_assert(!kValidateAccepts<const Options&, const Options&, Result&>);
static_assert(!kValidateAccepts<const Result*, std::size_t>);
static_assert(!kValidateAccepts<Result*, std::size_t>);

// The same for a meter in place of the passphrase.
static_assert(kValidateAcceptsForMeter<>);
static_assert(kValidateAcceptsForMeter<const Options&>);
static_assert(kValidateAcceptsForMeter<const Options&, Options&, Options>);
static_assert(kValidateAcceptsForMeter<const Options*, std::size_t>);
static_assert(kValidateAcceptsForMeter<std::nullptr_t, std::size_t>);
static_assert(!kValidateAcceptsForMeter<const Result&>);
static_assert(!kValidateAcceptsForMeter<const Options&, Result&>);
static_assert(!kValidateAcceptsForMeter<const Result*, std::size_t>);

TEST(Interface, ResultFieldsAndExplicitConversionStay) {
  const Result result = phrasemeter::Validate("abcd").first;
  EXPECT_EQ(result.Entropy, 2);
  // Made on purpose, the conversion still works: the measure becomes the
  // minimum, so the same passphrase fails it.
  const auto as_options = static_cast<Options>(result);
  EXPECT_EQ(as_options.Entropy, 2);
  EXPECT_FALSE(phrasemeter::Validate("abcd", as_options).first.Ok);
}

}  // namespace
