#pragma once

#include <QString>

// The texts an installation ends with at more than one stage, and how any of its messages reads
// for a folder where no model was installed.
namespace InstallMessages {

// The user stopped the job: the installed model stays, and a download's part is kept.
QString cancelled(bool download);
// Another window or the terminal installs the same model.
QString busyElsewhere();
// A failure says that the installed model is kept; where none is installed that would only
// mislead, so the sentence goes (the installer's messages and the archive's own use these
// forms).
QString withoutKeptModel(QString failure);

} // namespace InstallMessages
