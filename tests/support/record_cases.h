#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "json/json.h"

namespace kvaro::testing {

struct RecordCase {
    std::string_view input;
    /// The record written again in the compact form, or the reader's message without its position.
    std::string_view outcome = input;
};

template <class Record>
void expect_records(std::initializer_list<RecordCase> cases) {
    for (const auto& [input, expected] : cases) {
        const auto record = json::parse<Record>(input);
        const std::string outcome =
            record ? json::to_text(*record) : record.error().text.substr(0, record.error().text.rfind(" at line "));
        EXPECT_EQ(outcome, expected) << "reading " << Record::record_name << " from " << input;
    }
}

}  // namespace kvaro::testing
