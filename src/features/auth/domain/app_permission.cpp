/*
 * Maps each permission to its stored name and its shown label through one table indexed by the
 * enumerator's value. It also implements the ordered, duplicate-free permission set on a plain
 * vector. Names leave through appPermissionName and come back through appPermissionFromName, so
 * this table is what ties stored account data to the enumeration.
 */
#include "features/auth/domain/app_permission.h"

#include <algorithm>

namespace {

struct PermissionText {
    const char* name;
    const char* label;
};

// Entry i must describe the enumerator whose value is i. textOf indexes by value and
// appPermissionFromName returns the index it matched, so reordering either list alone changes what
// stored names mean.
constexpr std::array<PermissionText, kAppPermissionCount> kPermissionTexts{{
    {"recordView", "หน้าบันทึกวิดีโอ"},
    {"recordStartStop", "เริ่มและหยุดการบันทึก"},
    {"recordReturnedProduct", "ระบุสถานะรับคืนสินค้า"},
    {"recordingsView", "ดูรายการวิดีโอ"},
    {"recordingsPlay", "เล่นวิดีโอ"},
    {"recordingsShare", "แชร์วิดีโอ"},
    {"recordingsCopyPath", "คัดลอกตำแหน่งไฟล์"},
    {"recordingsQueueUpload", "ส่งวิดีโอเข้าคิวอัปโหลด"},
    {"recordingsCompress", "บีบอัดวิดีโอ"},
    {"recordingsDelete", "ลบวิดีโอในเครื่อง"},
    {"syncView", "เข้าหน้า Google Drive Sync"},
    {"syncGoogleSignIn", "เชื่อมต่อหรือออกจาก Google"},
    {"syncUpload", "อัปโหลดวิดีโอไป Google Drive"},
    {"syncShareLink", "เปิดหรือแชร์ลิงก์ Google Drive"},
    {"syncRemoteDelete", "ลบวิดีโอจาก Google Drive"},
    {"settingsView", "เข้าหน้าตั้งค่า"},
    {"settingsGeneral", "แก้ไขตั้งค่าทั่วไปและอัปเดตโปรแกรม"},
    {"settingsCamera", "แก้ไขตั้งค่ากล้องและการบันทึก"},
    {"settingsScale", "แก้ไขตั้งค่าเครื่องชั่ง"},
    {"settingsCompression", "แก้ไขตั้งค่าการบีบอัดวิดีโอ"},
    {"settingsAutoDelete", "แก้ไขตั้งค่าลบวิดีโออัตโนมัติ"},
    {"userManagement", "จัดการผู้ใช้และสิทธิ์"},
}};

const PermissionText& textOf(AppPermission permission) {
    // Precondition: the value lies in 0 to kAppPermissionCount - 1, the range of the table.
    return kPermissionTexts[static_cast<std::size_t>(permission)];
}

} // namespace

QString appPermissionName(AppPermission permission) {
    return QString::fromLatin1(textOf(permission).name);
}

QString appPermissionLabel(AppPermission permission) {
    return QString::fromUtf8(textOf(permission).label);
}

std::optional<AppPermission> appPermissionFromName(std::string_view name) {
    for (std::size_t i = 0; i < kPermissionTexts.size(); ++i) {
        // This compares the characters of the texts, not pointers. It is a linear scan, and the
        // first matching entry wins.
        if (name == kPermissionTexts[i].name) {
            return static_cast<AppPermission>(i);
        }
    }
    return std::nullopt;
}

AppPermissionSet::AppPermissionSet(std::initializer_list<AppPermission> permissions) {
    for (const AppPermission permission : permissions) {
        insert(permission);
    }
}

bool AppPermissionSet::contains(AppPermission permission) const {
    return std::find(values_.cbegin(), values_.cend(), permission) != values_.cend();
}

void AppPermissionSet::insert(AppPermission permission) {
    if (!contains(permission)) {
        values_.push_back(permission);
    }
}

void AppPermissionSet::remove(AppPermission permission) {
    // Erase-remove keeps the others in their order. Removing a permission that is not held changes
    // nothing.
    values_.erase(std::remove(values_.begin(), values_.end(), permission), values_.end());
}

bool operator==(const AppPermissionSet& left, const AppPermissionSet& right) {
    // Neither set can hold duplicates, so equal sizes plus every left member being found on the
    // right means set equality. For example, {recordView, syncView} equals {syncView, recordView}.
    return left.size() == right.size() &&
           std::all_of(left.begin(), left.end(),
                       [&right](AppPermission permission) { return right.contains(permission); });
}

AppPermissionSet allAppPermissions() {
    AppPermissionSet all;
    for (std::size_t i = 0; i < kAppPermissionCount; ++i) {
        all.insert(static_cast<AppPermission>(i));
    }
    return all;
}
