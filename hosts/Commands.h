#pragma once
// The two commands behind the main window's buttons. Each reports through
// showMessage; a failed copy raises and ends the command where it failed.

#include <string>

namespace hosts {

using ShowMessageFunction = void (*)(const std::string& text);

// Each command holds CommandLock while it looks at and writes the files, and
// shows its box after letting go. Both first put back a hosts file or backup
// that an interrupted write left under its set-aside name, and clear what an
// earlier swap left in the way of the files they write (ReadyForReplace).

// Keeps the system hosts file as the backup (unless it is a list of ours as
// shipped, is exactly the backup, or is empty while a backup exists), then
// installs the file "hosts" of the current directory in its place; when the
// system file already holds exactly that file's bytes, writes nothing. Nothing
// changes when the files cannot be compared, nor when the system file is a list
// of ours the user has edited while the backup holds their original: then it
// says EditedListMessage. Started where "hosts" is the system file itself (its
// own folder), it changes nothing and says ReplacementIsTheSystemFileMessage.
void RemoveAds(ShowMessageFunction showMessage);

// Copies the backup back over the system hosts file, unless that already holds
// exactly the backup's bytes.
void RestoreHosts(ShowMessageFunction showMessage);

// Why remove-ads changed nothing over an edited list of ours, and what the
// user can do.
inline constexpr char EditedListMessage[] =
    "系统的 hosts 文件是本工具装入的列表，但其中的内容已被修改过，所以这次没有做任何改动。\n\n"
    "点“还原文件”可以换回您原来的 hosts 文件，但修改过的内容会丢失，请先把它们复制出来。\n\n"
    "如果要保留修改后的文件，请删去其中以"
    "“# Replacement hosts file installed by Vexmora's remove-ads button.”"
    "开头的那一行（只删这一行），再点“去除广告”："
    "修改后的文件将代替原来的文件成为备份。";

// Why remove-ads changed nothing when started in the system file's own folder,
// and what to do instead.
inline constexpr char ReplacementIsTheSystemFileMessage[] =
    "要装入的 hosts 文件就是系统的 hosts 文件本身"
    "（本工具是在系统 hosts 文件所在的文件夹中启动的），所以这次没有做任何改动。\n\n"
    "请把 Vexmora.exe 和要装入的 hosts 文件一起放到另一个文件夹中，"
    "再从那里启动 Vexmora.exe。";

} // namespace hosts
