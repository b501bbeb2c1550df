#pragma once

#include <functional>
#include <limits>
#include <string>

#include "base/function_ref.h"
#include "json/source.h"

namespace kvaro::json {

/// Gives the next piece of a text, good until it is asked again; empty at the end.
using NextPiece = std::function<std::string_view()>;

/// RFC 8259 text, read in one pass. Errors end in " at line L column C".
///
/// The text is read through a window: a whole text is one piece, and a text given in pieces holds no more than a
/// piece and the value being read, so that the same rules read both.
class TextSource final : public Source {
public:
    explicit TextSource(std::string_view text) : window_(text) {}
    explicit TextSource(NextPiece next_piece) : next_piece_(std::move(next_piece)) {}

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

    /// Takes the string that `peek` has found ahead as take_scalar does, but hands its text to `part` as it is read,
    /// so that a string of any length takes no more room than a piece. The parts are cut only where a character
    /// begins, and the same faults fail it at the same place.
    Result<void> take_string_in_parts(FunctionRef<void(std::string_view)> part);
    /// Passes over the string that `peek` has found ahead, refusing what take_scalar refuses, where `skip` takes
    /// any string. Fast over escapes of one letter, such as the line ends of a program's output.
    Result<void> pass_over_string();

    /// Fails unless only white space is left.
    Result<void> finish();

private:
    static constexpr int end_of_text = -1;
    static constexpr int max_depth = 127;
    static constexpr size_t nothing_held = std::numeric_limits<size_t>::max();

    /// Keeps the text from an offset on in the window while it lives.
    class Hold {
    public:
        Hold(TextSource& source, size_t from) : source_(source), previous_(std::exchange(source.held_from_, from)) {}
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold() { source_.held_from_ = previous_; }

    private:
        TextSource& source_;
        size_t previous_;
    };

    int look() {
        const size_t at = offset_ - base_;
        return at < window_.size() ? static_cast<uint8_t>(window_[at]) : look_in_next_piece();
    }
    int look_in_next_piece();
    /// Moves the window on to the next piece, keeping what is held; false at the end of the text.
    bool read_more();
    size_t window_end() const { return base_ + window_.size(); }
    std::string_view slice(size_t from, size_t to) const { return window_.substr(from - base_, to - from); }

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
    /// Moves over text that needs nothing done to be read, as far as the window holds it.
    void pass_plain_text();
    Result<bool> step_in_string(FunctionRef<void()> before_more);
    Result<char32_t> take_escape();
    Result<char32_t> complete_surrogate_pair(char32_t first);

    /// The text that is read now, from `base_` on in the text.
    std::string_view window_;
    size_t base_ = 0;
    /// Offsets are in the whole text.
    size_t offset_ = 0;
    size_t held_from_ = nothing_held;
    /// What the window holds when it joins the end of one piece to the next.
    std::string joined_;
    bool is_joined_ = false;
    NextPiece next_piece_;
    /// Of the text before the window, for positions.
    size_t lines_before_ = 0;
    size_t line_start_before_ = 0;

    int depth_ = 0;
    bool just_entered_ = false;
    std::string unescaped_;
};

}  // namespace kvaro::json
