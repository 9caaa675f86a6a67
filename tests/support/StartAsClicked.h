// SPDX-License-Identifier: MIT
#pragma once

#include "app/seams/ProgramStarter.h"

// A start as a click makes it: the program's file resolved once, and what that gave started.
inline ProgramStarter::Start startAsClicked(ProgramStarter &starter, const QString &programPath,
                                            const QByteArray &startupId = {})
{
    return starter.start(starter.resolve(programPath), startupId);
}
