// Project files: the view layout of a project (views with rules, markers and the category
// tree, the auto-view rules, the watches graph's entries), never its packets; and the
// project manager that keeps the named projects of the projects folder.
//
// Stream: "VLJ2", int32 version 2, the view manager's section, the auto-view rules'
// section, the graph entries (version 2 on). "VLJF" is the oldest form (version 0, no
// version field, no graph entries).
//
// A file is read whole and checked (magic, version, every section parsing to the file's
// end, every count and length against the bytes left) before the project is touched: a
// file that fails changes nothing and the error says why. Files are written beside the
// target and renamed when complete. Main thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "console/ConsoleError.h"

class QIODevice;

namespace console {

class TProject;
class TViewStreamReader;
class TViewStreamWriter;

class EProjectFileError : public EConsoleError {
public:
    using EConsoleError::EConsoleError;
};

inline constexpr int32_t kProjectFileVersion = 2;
inline const QString kProjectFileExtension = QStringLiteral(".vlj");

// The watches graph's block of a project file; the graph toolbox implements it.
class IProjectGraphEntries {
public:
    virtual ~IProjectGraphEntries() = default;
    virtual void SaveToStream(TViewStreamWriter& stream) const = 0;
    // Reads the block (throwing EViewStreamError when damaged) without changing anything;
    // the returned step puts what was read in place.
    virtual std::function<void()> LoadFromStream(TViewStreamReader& stream, int32_t version) = 0;
};

// Writes the current form.
void SaveProjectToStream(TProject& project, QIODevice& device, const IProjectGraphEntries* graph);
// Checks the whole stream, then clears the project's layout (packets stay) and loads it.
void LoadProjectFromBytes(TProject& project, const QByteArray& bytes, IProjectGraphEntries* graph);

void SaveProjectFile(TProject& project, const QString& fileName, const IProjectGraphEntries* graph);
void LoadProjectFile(TProject& project, const QString& fileName, IProjectGraphEntries* graph);

struct TProjectEntry {
    QString Name;
    QString Filename;
};

// The named projects of the projects folder and the one active project. The main window
// mirrors Projects in its combo box.
class TProjectManager {
public:
    // projectsFolder ends with a path delimiter.
    TProjectManager(TProject& activeProject, QString projectsFolder);

    // One entry per "*.vlj" file of the folder.
    void LoadFromDirectory();
    // False when a project of that name (case-sensitive) exists already.
    bool Add(TProjectEntry entry);
    void AddProjectList(QStringList& list) const;
    bool ProjectExists(const QString& name) const;
    bool Find(const QString& name, QString& fileName) const;
    void Delete(int index);
    const std::vector<TProjectEntry>& Projects() const { return FProjects; }

    // By name: "Could not load project" for an unknown one.
    void LoadProject(const QString& name);
    void LoadProjectFromFile(const QString& fileName);
    // Saves to the projects folder (created when missing) as name + ".vlj" and lists it.
    // EConsoleError with ProjectNameError's text for a name that is not a plain file name.
    void SaveProject(const QString& name);
    void SaveProjectToFile(const QString& fileName);
    // Removes the entry and its file.
    void DeleteProject(const QString& name);

    // The last-session file of the folder.
    QString LastSessionFile() const;

    QString FileNameOf(const QString& name) const { return FFolder + name + kProjectFileExtension; }
    void SetGraphEntries(IProjectGraphEntries* graph) { FGraph = graph; }
    void SetOnChange(std::function<void()> handler) { FOnChange = std::move(handler); }

private:
    void Changed();

    TProject& FProject;
    QString FFolder;
    std::vector<TProjectEntry> FProjects;
    IProjectGraphEntries* FGraph = nullptr;
    std::function<void()> FOnChange;
};

} // namespace console
