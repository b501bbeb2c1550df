#pragma once

#include <string>

#include "json/source.h"

namespace kvaro::json {

/// RFC 8259 text, read in one pass. Errors end in " at line L column C".
class TextSource final : public Source {
public:
    explicit TextSource(std::string_view text) : text_(text) {}

    Result<Kind> peek() override;
    Result<Scalar> take_scalar() override;
    Result<void> skip() override;
    Result<void> enter() override;
    Result<bool> next_element() override;
    Result<void> leave_array() override;
    Result<std::optional<std::string_view>> next_key() override;
    Result<void> begin_member_value() override;
    void leave_object() override;
    std::unexpected<Error> error(std::string_view message) const override;

    /// Fails unless only white space is left.
    Result<void> finish();

private:
    static constexpr int end_of_text = -1;
    static constexpr int max_depth = 127;

    int look() const { return offset_ < text_.size() ? static_cast<uint8_t>(text_[offset_]) : end_of_text; }
    int look_past_white_space();
    bool take_if(char expected);

    /// An error that points at the character ahead.
    std::unexpected<Error> error_ahead(std::string_view message);
    std::unexpected<Error> error_ahead(std::string_view message, std::string_view message_at_end);

    Result<bool> step(char closing_bracket);
    Result<bool> step_to_key();
    Result<bool> skip_to_next_value(char closing_bracket);

    Result<Scalar> take_word(std::string_view word, Scalar value);
    Result<Scalar> take_number();
    Result<std::string_view> skip_number();
    Result<void> skip_digits();

    Result<std::string_view> take_string();
    Result<void> skip_string();
    Result<bool> step_in_string();
    Result<char32_t> take_escape();
    Result<char32_t> complete_surrogate_pair(char32_t first);

    std::string_view text_;
    size_t offset_ = 0;
    int depth_ = 0;
    bool just_entered_ = false;
    std::string unescaped_;
};

}  // namespace kvaro::json
