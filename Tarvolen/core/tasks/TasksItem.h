// Analysis tasks as the project document holds them. The task framework builds
// the task base on this; the document needs no more of a task than stopping it
// and waiting for its worker before the project it reads is cleared.
//
// A run's worker reads the mesh only through the document it is given when the
// run starts on the GUI thread (ProjectData::ShareMesh), never through
// ProjectData::Mesh(): the replay and the other changes of the mesh on the GUI
// thread then leave the worker's document as it is.
#pragma once

#include <cstdint>
#include <string>

class TasksItem {
public:
    virtual ~TasksItem() = default;

    std::string name;        // UTF-8
    std::int32_t id = -1;    // unique within the project; views bind to a task by it

    // Stops a running task and waits until its worker thread has ended; returns
    // with no worker running. Called on the GUI thread.
    virtual void StopAndJoin() = 0;
};
