#pragma once
// Windows path strings to local paths. "Settings.ini" and the database keep the Windows strings
// (e.g. "c:\Program Files\Common Files\QelDB30\qel.s3db"); only opening a file maps them:
//  - "%ALLUSERSPROFILE%" at the start through the environment; when the variable is unset or empty, a
//    folder under unavailableRoot() that does not exist (never a path at the file-system root);
//  - "\\host\share\rest" through the mounted network file systems (cifs, smb3, nfs); an unmounted share
//    maps under unavailableRoot();
//  - drive prefixes through a table, longest prefix first (default: "C:\Program Files\Common Files\" ->
//    <data dir>/Common Files/); a drive without an entry maps under unavailableRoot();
//  - backslashes become slashes (a relative path stays relative to the working directory);
//  - when the result does not exist but its folder does, an entry of that folder whose name differs from
//    the last name only in case is taken.
#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

#include <utility>
#include <vector>

namespace port {

struct MountEntry {
    QString source;     // "//host/share" (cifs, smb3) or "host:/export" (nfs)
    QString mountPoint; // local folder
    QString type;       // "cifs", "smb3", "nfs", "nfs4", ...
};

class PathMapper {
public:
    // The process-wide mapper (configured once at start-up, then read on the main thread).
    static PathMapper& instance();

    // Defaults: data dir from $KELVO_DATA_DIR, else the user's data location + "/kelvo"; the one default
    // drive prefix; the process environment; the mounts of /proc/self/mounts (read at each mapping).
    PathMapper();

    void setDataDir(const QString& dir);  // also moves the default drive prefix's target
    const QString& dataDir() const { return dataDir_; }
    // A folder under the data dir that the program never creates: the target of paths that cannot map.
    QString unavailableRoot() const;

    // Maps a Windows prefix such as "D:\Data\" to a local folder; replaces an entry of the same prefix.
    void setDrivePrefix(const QString& windowsPrefix, const QString& localFolder);
    void clearDrivePrefixes();

    void setEnvironment(const QProcessEnvironment& env) { env_ = env; }
    const QProcessEnvironment& environment() const { return env_; }
    // Fixed mount list in place of /proc/self/mounts (tests, or no /proc).
    void setMounts(std::vector<MountEntry> mounts);
    std::vector<MountEntry> mounts() const;

    // The local path to open for a Windows path string.
    QString map(const QString& windowsPath) const;
    // The Windows path string that maps to a local path (what the settings file keeps): a path inside a
    // mounted network share becomes "\\host\share\rest", one inside a drive prefix's folder the prefix
    // + rest (the longest local folder wins); any other path is answered unchanged.
    QString toWindows(const QString& localPath) const;

    // Parses /proc/self/mounts text (octal escapes such as \040 decoded).
    static std::vector<MountEntry> parseMounts(const QByteArray& text);
    // Parses /proc/self/mountinfo text: "id parent major:minor root mount-point options [optional...] -
    // type source super-options" (octal escapes decoded); malformed lines are skipped.
    static std::vector<MountEntry> parseMountInfo(const QByteArray& text);
    // Whether a file-system type is a network one (cifs, smb3, smbfs, nfs, nfs4).
    static bool isNetworkType(const QString& type);
    // The host and share of a network mount's source ("//host/share" or "host:/export/share", whose last
    // folder is the share); false when the source has neither form.
    static bool networkShareOf(const MountEntry& mount, QString& host, QString& share);

    static constexpr const char* kDefaultPrefix = "C:\\Program Files\\Common Files\\";

private:
    QString mapNoFallback(const QString& path) const;

    QString dataDir_;
    std::vector<std::pair<QString, QString>> prefixes_; // Windows prefix (with final '\') -> local folder
    bool defaultPrefixFollowsDataDir_ = true;
    QProcessEnvironment env_;
    bool fixedMounts_ = false;
    std::vector<MountEntry> mounts_;
};

} // namespace port
