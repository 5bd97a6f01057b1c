#include "journal/postgres/PlantConnection.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

#include <libpq-fe.h>

#include "platform/Environment.h"

namespace pixadj {

namespace {

bool wordCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// The sslmode values that make no link without TLS.
bool needsTls(const std::string& sslmode)
{
    return sslmode == "require" || sslmode == "verify-ca" || sslmode == "verify-full";
}

} // namespace

std::optional<PlantConnection> PlantConnection::from(const std::string& conninfo, std::string& refusal)
{
    char* error = nullptr;
    const std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(
        PQconninfoParse(conninfo.c_str(), &error), PQconninfoFree);
    // libpq's reason quotes the part of the string it stumbled on, which may
    // be a secret: it is not shown.
    PQfreemem(error);
    if (!options) {
        refusal = "the connection string is not one libpq takes (it is not shown, since it may hold a secret)";
        return std::nullopt;
    }
    PlantConnection plant;
    for (const PQconninfoOption* option = options.get(); option->keyword; ++option) {
        if (!option->val)
            continue;
        if (std::string(option->keyword) == "password") {
            refusal = "the connection string holds a password, which would stand in the process list and the "
                      "environment: keep it in libpq's password file (~/.pgpass, or the file PGPASSFILE names, "
                      "mode 0600)";
            return std::nullopt;
        }
        plant.parameters_.emplace_back(option->keyword, option->val);
    }
    // A libpq without TLS (the Windows build's) refuses these itself, with a
    // reason that does not say what to do; the link is never made without
    // the TLS asked for.
    if (!PQsslAttribute(nullptr, "library")) {
        std::string sslmode = Environment::value("PGSSLMODE");
        for (const auto& [keyword, value] : plant.parameters_) {
            if (keyword == "sslmode")
                sslmode = value;
        }
        if (needsTls(sslmode)) {
            refusal = "sslmode=" + sslmode +
                      " asks for TLS, which this build has not: its link to the plant is "
                      "unencrypted and goes only over a network that the plant trusts (sslmode=disable)";
            return std::nullopt;
        }
    }
    return plant;
}

std::string PlantConnection::seconds(uint32_t milliseconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g s", milliseconds / 1000.0);
    return text;
}

std::string PlantConnection::redacted(const std::string& message) const
{
    std::string text;
    for (const char c : message) {
        const bool blank = c == '\n' || c == '\t' || c == '\r' || c == ' ';
        if (!blank)
            text += c;
        else if (!text.empty() && text.back() != ' ')
            text += ' ';
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    // The longest values first, so that a host's path goes before a port that
    // may stand in it.
    std::vector<std::pair<std::string, std::string>> values = parameters_;
    std::sort(values.begin(), values.end(),
              [](const auto& a, const auto& b) { return a.second.size() > b.second.size(); });
    for (const auto& [keyword, value] : values) {
        if (value.empty())
            continue;
        const std::string mark = "<" + keyword + ">";
        for (std::size_t at = text.find(value); at != std::string::npos; at = text.find(value, at)) {
            const std::size_t end = at + value.size();
            const bool alone =
                (at == 0 || !wordCharacter(text[at - 1])) && (end == text.size() || !wordCharacter(text[end]));
            if (!alone) {
                ++at;
                continue;
            }
            text.replace(at, value.size(), mark);
            at += mark.size();
        }
    }
    return text;
}

} // namespace pixadj
