// What a folder holds on the disk, read without Qt's help, to check the library against.
#include "support/RegularFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

QList<QByteArray> regularFileNames(const QByteArray& folder)
{
    QList<QByteArray> names;
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        bool regular = entry->d_type == DT_REG;
        if (entry->d_type == DT_UNKNOWN) {
            // Some file systems do not say; ask without following.
            struct stat st;
            regular = ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
        }
        if (regular)
            names.append(QByteArray(entry->d_name));
    }
    ::closedir(dir);
    return names;
}
