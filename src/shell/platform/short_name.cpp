#include "shell/platform/short_name.h"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <unordered_map>

namespace snt {

bool isShortNameCharacter(char c) {
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F) return false;
    if (u >= 'a' && u <= 'z') return false;
    return std::string_view("\"*+,./:;<=>?[\\]|").find(c) == std::string_view::npos;
}

namespace {

bool isDeviceName(std::string_view base) {
    static constexpr std::string_view devices[] = {"CON", "PRN", "AUX", "NUL"};
    for (std::string_view device : devices)
        if (base == device) return true;
    if (base.size() == 4 && (base.substr(0, 3) == "COM" || base.substr(0, 3) == "LPT"))
        return base[3] >= '1' && base[3] <= '9';
    return false;
}

void appendAllowed(std::string& out, std::string_view from, std::size_t limit) {
    for (char c : from) {
        if (out.size() >= limit) return;
        char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        if (isShortNameCharacter(upper)) out.push_back(upper);
    }
}

} // namespace

bool isValidShortName(std::string_view name) {
    std::size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    std::string_view extension =
        dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8) return false;
    if (dot != std::string_view::npos && (extension.empty() || extension.size() > 3)) return false;
    for (char c : base)
        if (!isShortNameCharacter(c)) return false;
    for (char c : extension)
        if (!isShortNameCharacter(c)) return false;
    return !isDeviceName(base);
}

std::string upperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::optional<std::string> naturalShortName(std::string_view hostName) {
    std::string upper = upperAscii(hostName);
    if (!isValidShortName(upper)) return std::nullopt;
    return upper;
}

std::uint32_t shortNameHash(std::string_view hostName, std::uint8_t salt) {
    std::uint32_t hash = 0x811C9DC5u;
    auto mix = [&hash](unsigned char byte) {
        hash ^= byte;
        hash *= 0x01000193u;
    };
    for (char c : hostName)
        mix(static_cast<unsigned char>(c));
    if (salt > 0) {
        mix(0);
        mix(salt);
    }
    return hash;
}

std::string hashedShortName(std::string_view hostName, std::uint8_t salt) {
    std::string_view stem = hostName;
    while (!stem.empty() && stem.front() == '.')
        stem.remove_prefix(1);
    std::size_t lastDot = stem.rfind('.');
    std::string_view base = lastDot == std::string_view::npos ? stem : stem.substr(0, lastDot);
    std::string_view extension =
        lastDot == std::string_view::npos ? std::string_view() : stem.substr(lastDot + 1);

    std::string alias;
    appendAllowed(alias, base, 3);
    alias.push_back('~');
    static constexpr char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::uint32_t value = shortNameHash(hostName, salt) % (36u * 36u * 36u * 36u);
    char hashDigits[4];
    for (int i = 3; i >= 0; --i) {
        hashDigits[i] = digits[value % 36];
        value /= 36;
    }
    alias.append(hashDigits, 4);
    std::string extensionPart;
    appendAllowed(extensionPart, extension, 3);
    if (!extensionPart.empty()) alias += "." + extensionPart;
    return alias;
}

std::vector<std::string> assignShortNames(const std::vector<std::string_view>& hostNames) {
    const std::size_t count = hostNames.size();
    std::vector<std::string> names(count);
    std::vector<bool> natural(count);
    std::vector<std::uint8_t> salt(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
        std::optional<std::string> plain = naturalShortName(hostNames[i]);
        natural[i] = plain.has_value();
        names[i] = plain ? *plain : hashedShortName(hostNames[i], 0);
    }

    std::vector<std::size_t> byHostBytes(count);
    std::iota(byHostBytes.begin(), byHostBytes.end(), 0);
    std::sort(byHostBytes.begin(), byHostBytes.end(),
              [&](std::size_t a, std::size_t b) { return hostNames[a] < hostNames[b]; });

    std::unordered_map<std::string_view, std::vector<std::size_t>> groups;
    groups.reserve(count);
    // Each round rehashes only the names that clashed; 255 rounds cannot run out in practice
    // (it would take 255 successive 32-bit hash collisions).
    for (int round = 0; round < 255; ++round) {
        groups.clear();
        for (std::size_t i : byHostBytes)
            groups[names[i]].push_back(i);
        std::vector<std::size_t> rehash;
        for (auto& [name, members] : groups) {
            if (members.size() < 2) continue;
            std::size_t naturals = 0;
            for (std::size_t i : members)
                naturals += natural[i] && salt[i] == 0;
            for (std::size_t i : members)
                if (!(naturals == 1 && natural[i] && salt[i] == 0)) rehash.push_back(i);
        }
        if (rehash.empty()) return names;
        std::sort(rehash.begin(), rehash.end(),
                  [&](std::size_t a, std::size_t b) { return hostNames[a] < hostNames[b]; });
        for (std::size_t i : rehash)
            names[i] = hashedShortName(hostNames[i], ++salt[i]);
    }
    return names;
}

} // namespace snt
