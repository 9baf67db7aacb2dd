// Calls a va_list entry of the bounds-checked library the way a caller's own variadic wrapper reaches it, for the
// tests and the fuzz harnesses alike (no GoogleTest):
//
//     VaCall<vsnprintf_s>(dest, sizeof(dest), count, "%d", 42)
//
// forwards dest, sizeof(dest), count and "%d" as they are and 42 through a va_list. The entry's last two
// parameters must be the format and the va_list.
#ifndef OTP_TESTS_SUPPORT_VA_CALL_H
#define OTP_TESTS_SUPPORT_VA_CALL_H

#include <cstdarg>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

namespace otp_test {
namespace va_call_detail {

template <auto Entry, typename Result, typename Params, typename Leading>
struct Wrapper;

// Params holds the entry's parameter types; Leading indexes those before the format.
template <auto Entry, typename Result, typename... Params, size_t... Leading>
struct Wrapper<Entry, Result, std::tuple<Params...>, std::index_sequence<Leading...>> {
    using Format = std::tuple_element_t<sizeof...(Leading), std::tuple<Params...>>;

    static Result Call(std::tuple_element_t<Leading, std::tuple<Params...>>... leading, Format format, ...) {
        va_list args;
        va_start(args, format);
        if constexpr (std::is_void_v<Result>) {
            Entry(leading..., format, args);
            va_end(args);
        } else {
            Result result = Entry(leading..., format, args);
            va_end(args);
            return result;
        }
    }
};

template <auto Entry, typename Result, typename... Params>
constexpr auto WrapperOf(Result (*)(Params...)) {
    static_assert(sizeof...(Params) >= 2, "the entry ends in a format and a va_list");
    return &Wrapper<Entry, Result, std::tuple<Params...>, std::make_index_sequence<sizeof...(Params) - 2>>::Call;
}

}  // namespace va_call_detail

template <auto Entry>
constexpr auto VaCall = va_call_detail::WrapperOf<Entry>(Entry);

}  // namespace otp_test

#endif  // OTP_TESTS_SUPPORT_VA_CALL_H
