#pragma once
// The two commands behind the main window's buttons. Each reports through
// showMessage; a failed copy raises and ends the command where it failed.

#include <string>

namespace hosts {

using ShowMessageFunction = void (*)(const std::string& text);

// Each command holds CommandLock while it looks at and writes the files, and
// shows its box after letting go. Both first put back a hosts file or backup
// that an interrupted write left under its set-aside name, and clear what an
// earlier swap left in the way of the files they write (KeepingPlan.h).

// Keeps the system hosts file as the backup (unless it is a list of ours as
// shipped, is exactly the backup, or is empty while a backup exists), then
// installs the file "hosts" of the current directory in its place; when the
// system file already holds exactly that file's bytes, writes nothing. Nothing
// changes when the files cannot be compared, nor when the system file is a list
// of ours not as shipped, whose lines are not all in the new one, while the
// backup holds the user's original: then it says EditedListMessage. Neither
// command changes anything when the backup is the system file under another
// name: it says BackupIsTheSystemFileMessage. Started where "hosts" is the system file itself (its
// own folder), it changes nothing and says ReplacementIsTheSystemFileMessage.
void RemoveAds(ShowMessageFunction showMessage);

// Copies the backup back over the system hosts file, unless that already holds
// exactly the backup's bytes.
void RestoreHosts(ShowMessageFunction showMessage);

// Why remove-ads changed nothing over a list of ours that is not as shipped,
// while the backup holds the user's original, and what the user can do. Who
// changed the list is not known: an editor, a tool, or the user.
inline constexpr char EditedListMessage[] =
    "系统的 hosts 文件是本工具装入的列表，但和本工具提供的列表不一样，所以这次没有做任何改动。\n\n"
    "如果要保留其中多出的内容，请把它们加到 Vexmora.exe 旁边的 hosts 文件中，再点“去除广告”："
    "新的列表会装入，您原来的 hosts 文件仍保留在备份中。\n\n"
    "如果不需要保留，可以先把要用的内容复制出来，再点“还原文件”换回您原来的 hosts 文件。";

// Why neither command changes anything when the backup and the system file
// are one file under two names (a link), where a write to one is a write to
// both and the original would be in neither.
inline constexpr char BackupIsTheSystemFileMessage[] =
    "备份文件 hostsbak 和系统的 hosts 文件是同一个文件（其中一个是指向另一个的链接），"
    "所以这次没有做任何改动。\n\n"
    "请查看 C:\\Windows\\System32\\drivers\\etc 文件夹中的 hostsbak：它应当是一个单独的文件。";

// Why remove-ads changed nothing when started in the system file's own folder,
// and what to do instead.
inline constexpr char ReplacementIsTheSystemFileMessage[] =
    "要装入的 hosts 文件就是系统的 hosts 文件本身"
    "（本工具是在系统 hosts 文件所在的文件夹中启动的），所以这次没有做任何改动。\n\n"
    "请把 Vexmora.exe 和要装入的 hosts 文件一起放到另一个文件夹中，"
    "再从那里启动 Vexmora.exe。";

} // namespace hosts
