#pragma once

#include <string_view>

namespace pixadj::view {

// A file of the page, built into the program (EmbedPageFiles.cmake writes
// the table): nothing is read from the file system when the server runs.
struct PageAsset {
    std::string_view path; // as requested: "/", "/app.js"
    std::string_view contentType;
    std::string_view bytes;
};

// The file served at path, or nullptr.
[[nodiscard]] const PageAsset* findPageAsset(std::string_view path);

} // namespace pixadj::view
