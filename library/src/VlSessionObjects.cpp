// Objects, string lists, system and memory information and data sets of a session.
#include <algorithm>

#include "varlo/VlSession.h"
#include "varlo/VlSystemInfo.h"
#include "varlo/VlUnicode.h"
#include "varlo/VlViewerContexts.h"

namespace varlo {

namespace {

// The inspector builder with its item escaping in reach, for lines sorted before they go in.
class TObjectContext final : public TVlInspectorViewerContext {
public:
    using TVlInspectorViewerContext::EscapeItem;
};

// Widens the pointer to 64 bits so the %x conversions below get one fixed-size argument type on
// any pointer width.
uint64_t AddressOf(const void* p) noexcept {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
}

// The value text of a property; false for the kinds that are not logged.
bool PropertyText(const TVlPublishedProperty& property, std::string& text) {
    // Each supported kind sets text and returns true. Kinds that reach the default are left out of
    // the object dump.
    switch (property.Kind) {
    case pkInteger:
        text = std::to_string(property.Integer);
        return true;
    case pkChar:
    case pkEnumeration:
    case pkString:
        text = property.Text;
        return true;
    case pkFloat:
        // Floats use the invariant format settings here, not the thread's.
        text = FloatToStr(property.Float, VlInvariantSettings());
        return true;
    case pkSet: {
        // Set members are joined with commas and no spaces, e.g. members A and B give "[A,B]".
        text = "[";
        for (size_t i = 0; i < property.SetMembers.size(); ++i) {
            if (i > 0)
                text += ",";
            text += property.SetMembers[i];
        }
        text += "]";
        return true;
    }
    default:
        return false;
    }
}

void SortOrdinal(std::vector<std::string>& lines) {
    // Each line begins with its escaped name, so lines are ordered by name through
    // VlCompareUtf16Ordinal, and by value when names are equal.
    std::sort(lines.begin(), lines.end(),
              [](const std::string& a, const std::string& b) { return VlCompareUtf16Ordinal(a, b) < 0; });
}

} // namespace

void TVlSessionCore::ObjectOf(TVlLevel level, std::string_view title, bool assigned,
                              const IVlPublished* instance) noexcept {
    // Two distinct failures are handled: an instance the caller marks as unassigned, and an
    // assigned one that yields no IVlPublished pointer. Both are logged as internal errors and
    // nothing is sent.
    if (!assigned) {
        LogInternalError("LogObject: AInstance argument is not assigned");
        return;
    }
    if (!instance) {
        LogInternalError("LogObject: AInstance argument has no RTTI");
        return;
    }
    try {
        TObjectContext context;
        std::vector<std::string> properties;
        std::vector<std::string> events;
        for (const TVlPublishedProperty& property : instance->PublishedProperties()) {
            // Names and values are escaped separately before being joined, so the "=" separator
            // added here is never escaped.
            std::string name = context.EscapeItem(property.Name);
            // Method-kind properties become event lines and skip PropertyText through the
            // continue. An unassigned event is written as "name=nil".
            if (property.Kind == pkMethod) {
                const TVlEventValue& event = property.Event;
                if (event.Assigned())
                    events.push_back(
                        name + "=" +
                        context.EscapeItem(VlFormat("(Object $%.8x of class %s, Method at address $%.8x)",
                                                    AddressOf(event.Target), event.TargetClassName,
                                                    AddressOf(event.Code))));
                else
                    events.push_back(name + "=nil");
                continue;
            }
            std::string text;
            if (PropertyText(property, text))
                properties.push_back(name + "=" + context.EscapeItem(text));
        }
        // Sorting happens before the groups are written, so each group's lines go in already
        // ordered.
        SortOrdinal(properties);
        SortOrdinal(events);
        // Both groups are started even when their list is empty, with Properties always first.
        context.StartGroup("Properties");
        for (const std::string& line : properties)
            context.AppendLine(line);
        context.StartGroup("Events");
        for (const std::string& line : events)
            context.AppendLine(line);
        SendContextOf(level, title, context, ltObject);
    } catch (const std::exception& e) {
        InternalErrorOf("LogObject", e);
    }
}

void TVlSessionCore::LogStringList(TVlLevel level, std::string_view title, const TVlStringList* strings) {
    if (!IsOn(level))
        return;
    if (!strings) {
        LogInternalError("LogStringList: AStrings argument is not assigned");
        return;
    }
    try {
        TVlListViewerContext context;
        // The whole list is passed as one text through Text() and sent as ltText.
        context.LoadFromText(strings->Text());
        SendContextOf(level, title, context, ltText);
    } catch (const std::exception& e) {
        InternalErrorOf("LogStringList", e);
    }
}

void TVlSessionCore::LogSystem(TVlLevel level, std::string_view title) {
    if (!IsOn(level))
        return;
    try {
        IVlSystemInfo& system = VlSystemInfo();
        TVlInspectorViewerContext context;
        TVlOsVersionInfo os;
        // The OS group appears only when OsVersion succeeds, and the User group only when UserName
        // succeeds.
        if (system.OsVersion(os)) {
            context.StartGroup("Operating System");
            context.AppendKeyValue("Name", os.Name);
            context.AppendKeyValue("Version",
                                   VlFormat("%u.%u.%u %s", os.Major, os.Minor, os.Build, os.ServicePack));
        }
        std::string user;
        if (system.UserName(user)) {
            context.StartGroup("User");
            context.AppendKeyValue("Name", user);
            std::string directory = system.CurrentDirectory();
            // Length is counted in UTF-16 units. An empty path, or one of 255 units or more, is
            // left out; e.g. a 300-unit path is not shown.
            size_t length = Utf16Length(directory);
            if (length >= 1 && length <= 254)
                context.AppendKeyValue("Current directory", directory);
        }
        context.StartGroup("Pellan");
        // Both versions come from the glibc and GCC macros at build time: glibc 2.31 gives 2 +
        // 31/100.0 = 2.31, and GCC 11.2 gives 11 + 2/10.0 = 11.2.
        context.AppendKeyValue("RTL version", __GLIBC__ + __GLIBC_MINOR__ / 100.0);
        context.AppendKeyValue("Compiler version", __GNUC__ + __GNUC_MINOR__ / 10.0);
        SendContextOf(level, title, context, ltSystem);
    } catch (const std::exception& e) {
        InternalErrorOf("LogSystem", e);
    }
}

void TVlSessionCore::LogMemoryStatistic(TVlLevel level, std::string_view title) {
    if (!IsOn(level))
        return;
    try {
        TVlMemoryStatus status = VlSystemInfo().MemoryStatus();
        TVlValueListViewerContext context;
        // Usage is the raw MemoryLoad value; every size below goes through FormatMemorySize.
        context.AppendKeyValue("Usage", status.MemoryLoad);
        context.AppendKeyValue("Total physical", FormatMemorySize(status.TotalPhysical));
        context.AppendKeyValue("Free physical", FormatMemorySize(status.FreePhysical));
        context.AppendKeyValue("Total pagefile", FormatMemorySize(status.TotalPageFile));
        context.AppendKeyValue("Free pagefile", FormatMemorySize(status.FreePageFile));
        context.AppendKeyValue("Total virtual", FormatMemorySize(status.TotalVirtual));
        context.AppendKeyValue("Free virtual", FormatMemorySize(status.FreeVirtual));
        SendContextOf(level, title, context, ltMemoryStatistic);
    } catch (const std::exception& e) {
        InternalErrorOf("LogMemoryStatistic", e);
    }
}

void TVlSessionCore::LogDataSet(TVlLevel level, std::string_view title, IVlDataSet* dataSet,
                                bool restoreRecordPosition) {
    if (!IsOn(level))
        return;
    if (!dataSet) {
        LogInternalError("LogDataSet: ADataSet argument is not assigned");
        return;
    }
    try {
        const int32_t count = dataSet->FieldDefCount();
        // A field count of zero or below is reported as an internal error and nothing is sent.
        if (count <= 0) {
            LogInternalError("LogDataSet: data set is empty");
            return;
        }
        std::vector<std::string> names;
        TVlTableViewerContext context;
        context.BeginRow();
        for (int32_t i = 0; i < count; ++i) {
            // Field names are kept so each record is read by name, in the same order as the header
            // row.
            names.push_back(dataSet->FieldDef(i).Name);
            context.AddRowEntry(names.back());
        }
        context.EndRow();
        // An empty data set still sends the header-only table.
        if (!dataSet->IsEmpty()) {
            // The record number is read only when it will be restored, and -1 marks "no restore".
            // First() moves the data set's cursor, so without a restore the caller's data set is
            // left at Eof.
            const int32_t recNo = restoreRecordPosition ? dataSet->RecNo() : -1;
            dataSet->First();
            while (!dataSet->Eof()) {
                context.BeginRow();
                for (const std::string& name : names) {
                    // Null is tested before blob, so a null blob field shows "<null>".
                    if (dataSet->FieldIsNull(name))
                        context.AddRowEntry("<null>");
                    else if (dataSet->FieldIsBlob(name))
                        context.AddRowEntry("<binary>");
                    else
                        context.AddRowEntry(dataSet->FieldText(name));
                }
                context.EndRow();
                dataSet->Next();
            }
            if (restoreRecordPosition && recNo != -1)
                dataSet->SetRecNo(recNo);
        }
        SendContextOf(level, title, context, ltDatabaseResult);
    } catch (const std::exception& e) {
        InternalErrorOf("LogDataSet", e);
    }
}

void TVlSessionCore::LogDataSetSchema(TVlLevel level, std::string_view title, const IVlDataSet* dataSet) {
    if (!IsOn(level))
        return;
    if (!dataSet) {
        LogInternalError("LogDataSetSchema: ADataSet argument is not assigned");
        return;
    }
    try {
        const int32_t count = dataSet->FieldDefCount();
        if (count <= 0) {
            LogInternalError("LogDataSetSchema: data set is empty");
            return;
        }
        TVlTableViewerContext context;
        // One header of four columns, matched by the four entries each row adds below.
        context.AppendHeader("Name, Type, Size, \"Read Only\"");
        for (int32_t i = 0; i < count; ++i) {
            TVlFieldDef field = dataSet->FieldDef(i);
            context.BeginRow();
            context.AddRowEntry(field.Name);
            context.AddRowEntry(VlFieldTypeName(field.DataType));
            context.AddRowEntry(field.Size);
            context.AddRowEntry(field.ReadOnly);
            context.EndRow();
        }
        SendContextOf(level, title, context, ltDatabaseStructure);
    } catch (const std::exception& e) {
        InternalErrorOf("LogDataSetSchema", e);
    }
}

} // namespace varlo
