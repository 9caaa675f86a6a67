// SPDX-License-Identifier: MIT
#pragma once

#include "app/desktop/ProcessTree.h"

#include <unistd.h>

// This process's children as /proc shows them: a detached start must leave none behind.
struct ChildProcesses
{
    int children = 0;
    int zombies = 0;

    static ChildProcesses now()
    {
        ChildProcesses found;
        for (const ProcessTree::Process &child : ProcessTree::childrenOf(::getpid())) {
            ++found.children;
            if (child.state == 'Z')
                ++found.zombies;
        }
        return found;
    }
};
