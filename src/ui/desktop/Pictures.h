#pragma once

#include <QIcon>
#include <QString>

// The program's named pictures. Each accessor reads its image (and the "@2x"
// variant for high-density screens) on first use and hands every later caller the
// same picture. A missing or unreadable image gives a null icon, is not cached,
// and is read again at the next call. Main thread only.
QIcon baseline_supervised_user_circle_black_18dp();
QIcon baseline_contact_page_black_36dp();
QIcon baseline_security_black_36dp();
QIcon appicon100();
QIcon baseline_insert_drive_file_black_18dp();
QIcon baseline_access_time_black_18dp();
QIcon baseline_cancel_black_18dp();
QIcon baseline_email_black_36dp();
QIcon baseline_content_copy_black_36dp();

namespace Pictures {

// The folder the images are read from as "<name>.png" and "<name>@2x.png": the
// program's resources (":/pictures") unless a test points elsewhere. Setting it
// empties the cache and the load counts; an empty folder restores the resources.
QString folder();
void setFolder(const QString &folder);

// The picture of that name, from the cache or read now.
QIcon named(const QString &name);

// How often the image of that name was read since the folder was last set.
int loadCount(const QString &name);

} // namespace Pictures
