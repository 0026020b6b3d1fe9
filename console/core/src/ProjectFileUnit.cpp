/*
 * Writes a project to a byte stream and reads one back, and keeps a list of named project files in
 * one folder. Saving writes the four magic bytes, the version, then the views, the auto view rules
 * and the graph entries, in that order. Loading reads the whole file twice. The first pass reads
 * into a separate project so that a bad file leaves the active one untouched. The second pass
 * clears the active project, loads into it and applies the graph step that the first pass
 * returned. TProjectManager maps names to files in FFolder and reports list changes through
 * FOnChange.
 */
#include "console/ProjectFileUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "console/AutoViewRuleUnit.h"
#include "console/MainFormRulesUnit.h"
#include "console/ProjectUnit.h"
#include "console/SelfLogHookUnit.h"
#include "console/UtilsUnit.h"
#include "console/ViewStreamUnit.h"
#include "console/ViewUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("Project");

namespace console {

namespace {

// Files start with four magic bytes. kMagicCurrent is followed by an int32 version, while
// kMagicOldest stands alone and is read as version 0.
const QByteArray kMagicCurrent = QByteArrayLiteral("VLJ2");
const QByteArray kMagicOldest = QByteArrayLiteral("VLJF");

QString NotAProjectFile() {
    return QStringLiteral("The specified file is not a valid project file!");
}

// Reads the head; the reader is then at the views section.
int32_t ReadHead(TViewStreamReader& reader) {
    if (reader.Left() < 4)
        throw EProjectFileError(NotAProjectFile());
    QByteArray magic(4, '\0');
    for (char& c : magic)
        c = static_cast<char>(reader.ReadByte());
    // The oldest format has no version field, so 0 is returned at once and the sections are read
    // with version 0.
    if (magic == kMagicOldest)
        return 0;
    if (magic != kMagicCurrent || reader.Left() < 4)
        throw EProjectFileError(NotAProjectFile());
    const int32_t version = reader.ReadInt32();
    // Accepted versions run from 1 to kProjectFileVersion. A larger one is reported as coming from
    // a newer program, and zero or a negative value as not a project file.
    if (version > kProjectFileVersion)
        throw EProjectFileError(
            QStringLiteral("The project file is from a newer program version and is not compatible!"));
    if (version < 1)
        throw EProjectFileError(NotAProjectFile());
    return version;
}

// Reads the sections into the project's managers; the graph's step is returned.
std::function<void()> ReadSections(TProject& project, TViewStreamReader& reader, int32_t version,
                                   IProjectGraphEntries* graph) {
    if (!project.ViewManager() || !project.AutoViewRules())
        throw EProjectFileError(QStringLiteral("The project holds no views to load into."));
    project.ViewManager()->LoadFromStream(reader, version);
    project.AutoViewRules()->LoadFromStream(reader, version);
    std::function<void()> applyGraph;
    // Only versions above 1 carry the graph block, so for versions 0 and 1 applyGraph stays empty.
    // graph->LoadFromStream consumes the block now and returns the step that applies the entries
    // later.
    if (version > 1 && graph) {
        applyGraph = graph->LoadFromStream(reader, version);
    } else if (version > 1) {
        // No graph to give them to: the entries (colour index, colour, name) are checked
        // and passed over.
        const int32_t count = reader.ReadCount(12);
        for (int32_t i = 0; i < count; ++i) {
            reader.ReadInt32();
            reader.ReadInt32();
            reader.ReadString(version);
        }
    }
    // Any byte left after the last section rejects the file, so trailing data is never ignored.
    if (reader.Left() != 0)
        throw EProjectFileError(NotAProjectFile());
    return applyGraph;
}

} // namespace

void SaveProjectToStream(TProject& project, QIODevice& device, const IProjectGraphEntries* graph) {
    VL_METHOD();
    TViewStreamWriter writer(device);
    for (char c : kMagicCurrent)
        writer.WriteByte(static_cast<uint8_t>(c));
    writer.WriteInt32(kProjectFileVersion);
    // Sections are written in the order ReadSections reads them: views, then auto view rules, then
    // graph entries.
    if (project.ViewManager())
        project.ViewManager()->SaveToStream(writer);
    if (project.AutoViewRules())
        project.AutoViewRules()->SaveToStream(writer);
    if (graph) {
        graph->SaveToStream(writer);
    } else {
        // No graph: a block without entries.
        writer.WriteInt32(0);
    }
}

void LoadProjectFromBytes(TProject& project, const QByteArray& bytes, IProjectGraphEntries* graph) {
    VL_METHOD();
    // The check: the whole file into a project of its own, so the active one stays as it
    // is when anything fails.
    std::function<void()> applyGraph;
    int32_t version = 0;
    {
        // scratch is a newly built project, and the graph's LoadFromStream is also called during
        // this pass. Any exception leaves this block before project is touched, and version is
        // reused by the second pass.
        TProject scratch;
        TViewStreamReader reader(bytes);
        version = ReadHead(reader);
        applyGraph = ReadSections(scratch, reader, version, graph);
    }
    // The second pass runs inside a BeginUpdate/EndUpdate bracket. EndUpdate runs on both the
    // normal and the exception path, so the bracket stays balanced.
    project.BeginUpdate();
    try {
        // Views and user rules are emptied first, so the file's views replace the current ones
        // instead of adding to them.
        project.Clear();
        TViewStreamReader reader(bytes);
        // ReadHead runs again only to move the reader past the head; its result equals version.
        ReadHead(reader);
        // The graph was read in the check; its step is applied below.
        if (!project.ViewManager() || !project.AutoViewRules())
            throw EProjectFileError(QStringLiteral("The project holds no views to load into."));
        project.ViewManager()->LoadFromStream(reader, version);
        project.AutoViewRules()->LoadFromStream(reader, version);
        // The graph's block was read in the check.
        if (applyGraph)
            applyGraph();
    } catch (...) {
        project.EndUpdate();
        throw;
    }
    project.EndUpdate();
}

void SaveProjectFile(TProject& project, const QString& fileName, const IProjectGraphEntries* graph) {
    VL_METHOD();
    // The callback returns true unconditionally; how the file is put in place is left to
    // SaveFileAtomically.
    TUtils::SaveFileAtomically(fileName, [&](QIODevice& file) {
        SaveProjectToStream(project, file, graph);
        return true;
    });
}

void LoadProjectFile(TProject& project, const QString& fileName, IProjectGraphEntries* graph) {
    VL_METHOD();
    QFile file(fileName);
    // A file that cannot be opened throws EConsoleError carrying Qt's error text. Otherwise the
    // whole content goes to LoadProjectFromBytes.
    if (!file.open(QIODevice::ReadOnly))
        throw EConsoleError(QStringLiteral("Cannot read %1: %2").arg(fileName, file.errorString()));
    LoadProjectFromBytes(project, file.readAll(), graph);
}

TProjectManager::TProjectManager(TProject& activeProject, QString projectsFolder)
    : FProject(activeProject), FFolder(std::move(projectsFolder)) {
    VL_METHOD();
}

void TProjectManager::LoadFromDirectory() {
    VL_METHOD();
    // Every file in FFolder ending in kProjectFileExtension, hidden ones included, becomes an
    // entry in name order, named by its complete base name. The path is FFolder plus the file name
    // with no separator added, so FFolder must end in one.
    const QFileInfoList files =
        QDir(FFolder).entryInfoList({QStringLiteral("*") + kProjectFileExtension}, QDir::Files | QDir::Hidden,
                                    QDir::Name);
    for (const QFileInfo& info : files)
        Add({info.completeBaseName(), FFolder + info.fileName()});
}

bool TProjectManager::Add(TProjectEntry entry) {
    VL_METHOD();
    // Names are compared case-sensitively. A duplicate is refused and returns false without
    // Changed firing, so the first file listed under a name wins.
    if (ProjectExists(entry.Name))
        return false;
    FProjects.push_back(std::move(entry));
    Changed();
    return true;
}

void TProjectManager::AddProjectList(QStringList& list) const {
    VL_METHOD();
    for (const TProjectEntry& entry : FProjects)
        list << entry.Name;
}

bool TProjectManager::ProjectExists(const QString& name) const {
    VL_METHOD();
    QString ignored;
    return Find(name, ignored);
}

bool TProjectManager::Find(const QString& name, QString& fileName) const {
    VL_METHOD();
    auto it = std::find_if(FProjects.begin(), FProjects.end(), [&](const TProjectEntry& e) { return e.Name == name; });
    if (it == FProjects.end())
        return false;
    fileName = it->Filename;
    return true;
}

void TProjectManager::Delete(int index) {
    VL_METHOD();
    // An index outside the list is ignored and fires no change.
    if (index < 0 || index >= static_cast<int>(FProjects.size()))
        return;
    FProjects.erase(FProjects.begin() + index);
    Changed();
}

void TProjectManager::LoadProject(const QString& name) {
    VL_METHOD();
    QString fileName;
    if (!Find(name, fileName))
        throw EProjectFileError(QStringLiteral("Could not load project"));
    LoadProjectFromFile(fileName);
}

void TProjectManager::LoadProjectFromFile(const QString& fileName) {
    VL_METHOD();
    LoadProjectFile(FProject, fileName, FGraph);
    SelfLog("Project", skMessage, QStringLiteral("Project loaded: %1").arg(fileName));
}

void TProjectManager::SaveProject(const QString& name) {
    VL_METHOD();
    // The name becomes a file name in the folder: never a path (a hand-edited setting
    // reaches here without the window's prompt).
    const QString error = ProjectNameError(name);
    if (!error.isEmpty())
        throw EConsoleError(error);
    // The file is written first and Add lists the name afterwards. Add returns false without
    // effect when the name is already listed, so saving an existing name only overwrites its file.
    SaveProjectToFile(FileNameOf(name));
    Add({name, FileNameOf(name)});
}

void TProjectManager::SaveProjectToFile(const QString& fileName) {
    VL_METHOD();
    // The target's folder is created if it is missing, before the atomic save.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    SaveProjectFile(FProject, fileName, FGraph);
}

void TProjectManager::DeleteProject(const QString& name) {
    VL_METHOD();
    auto it = std::find_if(FProjects.begin(), FProjects.end(), [&](const TProjectEntry& e) { return e.Name == name; });
    if (it == FProjects.end())
        return;
    // The entry is removed through Delete, which fires Changed, then the file at FileNameOf(name)
    // is removed. A failed file removal is not reported.
    Delete(static_cast<int>(it - FProjects.begin()));
    QFile::remove(FileNameOf(name));
}

QString TProjectManager::LastSessionFile() const {
    VL_METHOD();
    return FFolder + QStringLiteral("_LastSavedProject.sdd");
}

void TProjectManager::Changed() {
    VL_METHOD();
    // FOnChange is optional; Add and Delete report list changes through here.
    if (FOnChange)
        FOnChange();
}

} // namespace console
