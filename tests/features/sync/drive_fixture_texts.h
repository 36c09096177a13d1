/*
 * Holds the JSON texts, request bodies and one request path that the Drive service test sends to
 * the fake Google server or compares replies against, as raw string literals. A few bodies carry a
 * {folder} placeholder that the test replaces with a real id before sending.
 */
#pragma once

// JSON texts of the Drive service tests (kept out of the test source, which moc reads).

inline constexpr const char* kJson0 = R"j({"type":"anyone","role":"reader"})j";
// Expected ten-column header row, which the service writes to A1:J1 of the log tab when that row
// is empty.
inline constexpr const char* kJson1 =
    R"j(["วันที่และเวลา","ตำแหน่งไฟล์ในเครื่อง","URL วิดีโอ","ขนาดไฟล์ (bytes)","เลข Order",)j"
    R"j("เลข Tracking","ชื่อร้าน","หมายเลขเครื่อง","น้ำหนัก","รับคืนสินค้า"])j";
inline constexpr const char* kJson4 = R"j([{"properties":{"title":"  ","index":0}}])j";
// Three tabs out of index order, one with no index and a padded title holding an apostrophe,
// slash, hash and question mark; the test expects rows to go to that tab under a trimmed, quoted
// title.
inline constexpr const char* kJson5 =
    R"j([{"properties":{"title":"Later","index":2}},{"properties":{"title":" Bob's/#? "}},)j"
    R"j({"properties":{"title":"Other","index":1}}])j";
// A header row that already holds a value, so the service must leave it as it is.
inline constexpr const char* kJson7 = R"j(["x"])j";
inline constexpr const char* kJson8 = R"j(["x"])j";
inline constexpr const char* kJson9 =
    R"j({"user":{"displayName":" Packer ","emailAddress":" Foo@X.com ","photoLink":"https://p/1","permissionId":"9"},"storageQuota":{"limit":"100","usage":"40","usageInDrive":"30","usageInDriveTrash":"5"}})j";
// Padded permission id, a usage that is not a number and a fractional limit; the test expects the
// key built from the trimmed id and no usage or limit.
inline constexpr const char* kJson10 =
    R"j({"user":{"permissionId":" 1234 "},"storageQuota":{"usage":"abc","limit":"1.5"}})j";
inline constexpr const char* kJson11 = R"j({})j";
// Usage too large for 32 bits, a blank display name and a zero trash usage.
inline constexpr const char* kJson12 =
    R"j({"user":{"emailAddress":"a@b.c","displayName":""},"storageQuota":{"usage":"5497558138880","usageInDriveTrash":"0"}})j";

// Requests the fake Google server must take or refuse as Google does.
inline constexpr const char* kFolderBody =
    R"j({"name":"Vantoro Packing Videos","mimeType":"application/vnd.google-apps.folder"})j";
inline constexpr const char* kPermissionBody = R"j({"type":"anyone","role":"reader"})j";
inline constexpr const char* kSpreadsheetBody =
    R"j({"properties":{"title":"Vantoro Packing Video Log"}})j";
inline constexpr const char* kSpreadsheetWithoutTitle = R"j({"properties":{}})j";
inline constexpr const char* kSpreadsheetBlankTitle = R"j({"properties":{"title":" "}})j";
inline constexpr const char* kRowBody = R"j({"values":[["a","b"]]})j";
inline constexpr const char* kOneTab = R"j([{"properties":{"title":"Sheet1","index":0}}])j";
// The {folder} placeholder is replaced with the seeded folder's id before sending.
inline constexpr const char* kUploadMetadata =
    R"j({"name":"v.mp4","parents":["{folder}"],"description":"Vantoro:x"})j";
inline constexpr const char* kUploadWithoutName = R"j({"parents":["{folder}"]})j";
inline constexpr const char* kUploadWithoutParents = R"j({"name":"v.mp4"})j";
inline constexpr const char* kUploadIntoMissingFolder =
    R"j({"name":"v.mp4","parents":["file-missing"]})j";
// About request naming only the user and quota fields the service reads.
inline constexpr const char* kAboutPath =
    "/drive/v3/about?fields=user(displayName,emailAddress,photoLink,permissionId),"
    "storageQuota(limit,usage,usageInDrive,usageInDriveTrash)";
