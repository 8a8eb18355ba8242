// String-table ids of the data-disc texts (res/*.txt of this folder).
#pragma once

#include "wintypes.h"

constexpr UINT kIdsInternalError = 462;
constexpr UINT kIdsViolationBase = 1000;  // violation code - 9000: 1001 … 1007
constexpr UINT kIdsBlockMismatch = 2000001;
constexpr UINT kIdsFileReadError = 2000002;
constexpr UINT kIdsOriginPrevSession = 2000010;
constexpr UINT kIdsOriginExternal = 2000011;
constexpr UINT kIdsOriginHfs = 2000012;
constexpr UINT kIdsAttributeBase = 143;  // 143-148: Archive, Read-Only, Hidden, System, Compressed, Temporary
constexpr UINT kIdsFilterLocal = 2000100;
constexpr UINT kIdsFilterGlobal = 2000101;
constexpr UINT kIdsFilterInclude = 2000102;
constexpr UINT kIdsFilterExclude = 2000103;
constexpr UINT kIdsFilterName = 2000104;
constexpr UINT kIdsFilterAttribute = 2000105;
constexpr UINT kIdsFilterDate = 2000106;
constexpr UINT kIdsFilterSize = 2000107;
constexpr UINT kIdsFilterNameOps = 2000110;  // 2000110-2000113
constexpr UINT kIdsFilterDateOps = 2000120;  // 2000120-2000122
constexpr UINT kIdsFilterSizeOps = 2000125;  // 2000125-2000127
constexpr UINT kIdsFilterBytes = 2000128;
constexpr UINT kIdsAdding = 359;  // "Adding %s"
constexpr UINT kIdsReallyCancel = 2000200;
constexpr UINT kIdsLeftOutLinkLoop = 2000201;    // "... %s"
constexpr UINT kIdsLeftOutNotAFile = 2000202;    // "... %s"
constexpr UINT kIdsLeftOutBrokenLink = 2000203;  // "... %s"
constexpr UINT kIdsLeftOutOffMedium = 2000204;   // "... %s"
constexpr UINT kIdsLeftOutPathTooLong = 2000205;  // "... %s"
constexpr UINT kIdsLeftOutOthersLink = 2000206;  // "... %1 ... %2 ... %3": path, link, its owner
constexpr UINT kIdsLeftOutUnreadableFolder = 7150000;  // "... %s"
constexpr UINT kIdsLeftOutFolderLoop = 7150001;        // "... %s"
constexpr UINT kIdsLeftOutUnreadable = 7150002;        // "... %s"
// The Filter dialog.
constexpr UINT kIdsFilterCaption = 1015500;
constexpr UINT kIdsFilterTakeNone = 1015501;  // "Don't take files"
constexpr UINT kIdsFilterTakeAll = 1015502;   // "Take all files"
constexpr UINT kIdsFilterKinds = 1015503;     // 1015503-1015506: "with a name" … "with a size"
constexpr UINT kIdsFilterDateOpTexts = 1015507;  // 1015507-1015509: "before", "equal", "after"
constexpr UINT kIdsFilterSizeOpTexts = 1015510;  // 1015510-1015512: "less than", "of", "larger than"
constexpr UINT kIdsFilterSubfolders = 1015513;
constexpr UINT kIdsFilterAdd = 1015514;
constexpr UINT kIdsFilterDelete = 1015515;
constexpr UINT kIdsFilterDeleteAll = 1015516;
constexpr UINT kIdsFilterOk = 1015517;
constexpr UINT kIdsFilterCancel = 1015518;
