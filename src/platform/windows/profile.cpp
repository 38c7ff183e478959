#include "platform/profile.h"

#include <windows.h>

#include "tombolix.h"

namespace tombolix {

std::string ProfileString(const std::string& path, std::string_view section, std::string_view key) {
    char value[REPLY_CAPACITY];
    GetPrivateProfileStringA(std::string(section).c_str(), std::string(key).c_str(), "", value,
                             REPLY_CAPACITY, path.c_str());
    return value;
}

std::int32_t ProfileInt(const std::string& path, std::string_view section, std::string_view key,
                        std::int32_t fallback) {
    return static_cast<std::int32_t>(GetPrivateProfileIntA(
        std::string(section).c_str(), std::string(key).c_str(), fallback, path.c_str()));
}

}  // namespace tombolix
