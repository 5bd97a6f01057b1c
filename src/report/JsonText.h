#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "report/EscapedText.h"

namespace pixadj {

// A JSON value as the text every JSON output of pixadj writes (a run's
// report, the commands' --json): a text that is not UTF-8 (a path in
// another encoding, a camera's or a tampered journal's bytes) has each of
// its stray bytes as the four characters \xHH (EscapedText::utf8), so that
// the output stays valid JSON and the bytes stay visible; names of members
// too. A value whose texts are all UTF-8 is written as it is, uncopied.
class JsonText {
public:
    // indent as nlohmann's dump() takes it: -1 one line, else members on
    // lines of their own indented by that many spaces a level.
    template <class Json>
    [[nodiscard]] static std::string dump(const Json& value, int indent = -1)
    {
        if (isUtf8(value))
            return value.dump(indent);
        Json carried = value;
        carry(carried);
        return carried.dump(indent);
    }

private:
    template <class Json>
    static bool isUtf8(const Json& value)
    {
        if (value.is_string())
            return EscapedText::isUtf8(value.template get_ref<const typename Json::string_t&>());
        if (value.is_object()) {
            for (const auto& member : value.items()) {
                if (!EscapedText::isUtf8(member.key()) || !isUtf8(member.value()))
                    return false;
            }
        } else if (value.is_array()) {
            for (const Json& element : value) {
                if (!isUtf8(element))
                    return false;
            }
        }
        return true;
    }

    template <class Json>
    static void carry(Json& value)
    {
        if (value.is_string()) {
            auto& text = value.template get_ref<typename Json::string_t&>();
            text = EscapedText::utf8(text);
        } else if (value.is_object()) {
            Json members = Json::object();
            for (auto& member : value.items()) {
                carry(member.value());
                members[EscapedText::utf8(member.key())] = std::move(member.value());
            }
            value = std::move(members);
        } else if (value.is_array()) {
            for (Json& element : value)
                carry(element);
        }
    }
};

} // namespace pixadj
