/*
 * Holds a table of constants and no drawing code: each IconAsset ties an icon's name to the path
 * of its SVG below remote/. load(), defined in RemoteIcons.cpp, registers the compiled-in
 * resource, and a function-local static there makes a second call do nothing. Being inline, a
 * constant is one object across the whole program however many sources include the header.
 */
#pragma once
// The remote library's artwork: each icon in a plain face and a lit face (a leading underscore).
#include "myUI/Icons.h"

namespace paxu::RemoteIcons {

// Makes the drawings available; called before the first icon is made.
void load();

// The name and the file stem repeat the identifier exactly, underscore included: _FileOpen carries
// "_FileOpen" and remote/_FileOpen.svg. A new icon needs its two faces entered the same way. The
// path is plain text here, so the compiler does not notice one that matches no drawing.
inline const IconAsset FileOpen{"FileOpen", 48, 48, "remote/FileOpen.svg"};
inline const IconAsset _FileOpen{"_FileOpen", 48, 48, "remote/_FileOpen.svg"};
inline const IconAsset FileClose{"FileClose", 48, 48, "remote/FileClose.svg"};
inline const IconAsset _FileClose{"_FileClose", 48, 48, "remote/_FileClose.svg"};
inline const IconAsset FileUpList{"FileUpList", 48, 48, "remote/FileUpList.svg"};
inline const IconAsset _FileUpList{"_FileUpList", 48, 48, "remote/_FileUpList.svg"};
inline const IconAsset FileDownList{"FileDownList", 48, 48, "remote/FileDownList.svg"};
inline const IconAsset _FileDownList{"_FileDownList", 48, 48, "remote/_FileDownList.svg"};
inline const IconAsset FileUpDir{"FileUpDir", 48, 48, "remote/FileUpDir.svg"};
inline const IconAsset _FileUpDir{"_FileUpDir", 48, 48, "remote/_FileUpDir.svg"};
inline const IconAsset FileHistory{"FileHistory", 48, 48, "remote/FileHistory.svg"};
inline const IconAsset _FileHistory{"_FileHistory", 48, 48, "remote/_FileHistory.svg"};
inline const IconAsset FolderHistory{"FolderHistory", 48, 48, "remote/FolderHistory.svg"};
inline const IconAsset _FolderHistory{"_FolderHistory", 48, 48, "remote/_FolderHistory.svg"};
inline const IconAsset LocalIcon{"LocalIcon", 48, 48, "remote/LocalIcon.svg"};
inline const IconAsset _LocalIcon{"_LocalIcon", 48, 48, "remote/_LocalIcon.svg"};
inline const IconAsset LanIcon{"LanIcon", 48, 48, "remote/LanIcon.svg"};
inline const IconAsset _LanIcon{"_LanIcon", 48, 48, "remote/_LanIcon.svg"};
inline const IconAsset ListDown2{"ListDown2", 48, 48, "remote/ListDown2.svg"};
inline const IconAsset _ListDown2{"_ListDown2", 48, 48, "remote/_ListDown2.svg"};
inline const IconAsset ListUp2{"ListUp2", 48, 48, "remote/ListUp2.svg"};
inline const IconAsset _ListUp2{"_ListUp2", 48, 48, "remote/_ListUp2.svg"};
inline const IconAsset FolderCloseIcon{"FolderCloseIcon", 48, 48, "remote/FolderCloseIcon.svg"};
inline const IconAsset _FolderCloseIcon{"_FolderCloseIcon", 48, 48, "remote/_FolderCloseIcon.svg"};
inline const IconAsset ZipFileIcon{"ZipFileIcon", 48, 48, "remote/ZipFileIcon.svg"};
inline const IconAsset _ZipFileIcon{"_ZipFileIcon", 48, 48, "remote/_ZipFileIcon.svg"};

}  // namespace paxu::RemoteIcons
