#include "pickup/pickup_file.h"

#include "pickup/pickup_model.h"
#include "platform/profile_file.h"
#include "tombolix.h"

namespace tombolix {

std::string ReadTemplate(ProfileFile& file, std::string_view codeKey) {
    return ProfileString(file, TEMPLATE_SECTION, codeKey, REPLY_CAPACITY);
}

std::string ReadTemplate(const PickupModel& model, std::string_view codeKey) {
    return LookUpValue(model, TEMPLATE_SECTION, codeKey, REPLY_CAPACITY).value_or(std::string());
}

std::int32_t ReadListSize(ProfileFile& file, std::string_view listName) {
    return ProfileInt(file, listName, LIST_SIZE_KEY, 0);
}

std::int32_t ReadListSize(const PickupModel& model, std::string_view listName) {
    return LookUpInt(model, listName, LIST_SIZE_KEY).value_or(0);
}

std::string ReadListEntry(ProfileFile& file, std::string_view listName, std::int32_t index) {
    return ProfileString(file, listName, ToDecimal(index), REPLY_CAPACITY);
}

std::string ReadListEntry(const PickupModel& model, std::string_view listName, std::int32_t index) {
    return LookUpValue(model, listName, ToDecimal(index), REPLY_CAPACITY).value_or(std::string());
}

std::string ToDecimal(std::int32_t value) {
    return std::to_string(value);
}

}  // namespace tombolix
