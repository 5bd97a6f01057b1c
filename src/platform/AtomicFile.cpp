#include "platform/AtomicFile.h"

#include <atomic>
#include <optional>
#include <random>

#include "platform/NewFile.h"

namespace pixadj {

namespace {

std::atomic<const AtomicFile::Letters*> installedLetters{nullptr};

std::string randomLetters()
{
    // Lower case only: Windows' names are the same in either case.
    static const char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device source;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
    std::string letters;
    for (std::size_t i = 0; i < AtomicFile::RANDOM_LETTERS; ++i)
        letters += alphabet[pick(source)];
    return letters;
}

} // namespace

bool AtomicFile::write(const std::string& path, std::string_view bytes, std::string& error)
{
    std::optional<NewFile> partial;
    for (int tried = 0; tried < TRIES; ++tried) {
        const Letters* letters = installedLetters.load();
        partial.emplace(path + PARTIAL_SUFFIX + (letters ? (*letters)() : randomLetters()), error);
        if (partial->created() || !partial->nameTaken())
            break;
    }
    return partial->created() && partial->write(bytes, error) && partial->renameOnto(path, error);
}

void AtomicFile::setLetters(const Letters* letters)
{
    installedLetters.store(letters);
}

} // namespace pixadj
