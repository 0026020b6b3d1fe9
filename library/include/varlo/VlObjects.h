// What the object, string-list and data-set methods of a session read from the values
// they are given. C++ has no published properties and no data-set class, so an object
// or a data set that wants to be logged implements one of the small interfaces below;
// a string list is the library's TVlStringList.
//
// Contract:
// - IVlPublished: PublishedProperties lists the object's published properties and
//   events with their current values; ClassName is the demangled dynamic type unless
//   overridden. An object whose class does not implement IVlPublished is refused by
//   LogObject ("has no RTTI").
// - IVlDataSet: the field definitions, a cursor over the records (First, Next, Eof,
//   RecNo/SetRecNo with -1 for unknown) and, by field name, null and large-binary
//   tests and the value as UTF-8 text. Errors are exceptions derived from
//   std::exception; LogDataSet reports them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace varlo {

// The demangled name of a type ("varlo::TVlStringList", "MyForm").
std::string VlClassName(const std::type_info& type);

enum TVlPropertyKind : uint8_t {
    pkInteger,     // Integer, signed up to 64 bits
    pkChar,        // Text: one character
    pkEnumeration, // Text: the value's name (a bool gives "False"/"True")
    pkFloat,       // Float
    pkString,      // Text
    pkSet,         // SetMembers: the names of the members present
    pkMethod,      // Event: an event handler, assigned or not
    pkOther        // object and class references, arrays, records, pointers and the like: not logged
};

// An event handler: the object it calls and the code it runs. Unassigned without code.
struct TVlEventValue {
    const void* Target = nullptr;
    std::string TargetClassName;
    const void* Code = nullptr;

    bool Assigned() const noexcept { return Code != nullptr; }
    template <class T> static TVlEventValue Of(const T* target, const void* code) {
        return {target, target ? VlClassName(typeid(*target)) : std::string(), code};
    }
};

struct TVlPublishedProperty {
    std::string Name;
    TVlPropertyKind Kind = pkOther;
    int64_t Integer = 0;
    double Float = 0;
    std::string Text;
    std::vector<std::string> SetMembers;
    TVlEventValue Event;
};

class IVlPublished {
public:
    virtual ~IVlPublished() = default;
    virtual std::vector<TVlPublishedProperty> PublishedProperties() const = 0;
    virtual std::string ClassName() const { return VlClassName(typeid(*this)); }
};

struct TVlFieldDef {
    std::string Name;
    int32_t DataType = 0; // an index into the names of VlFieldTypeName
    int32_t Size = 0;
    bool ReadOnly = false;
};

class IVlDataSet {
public:
    virtual ~IVlDataSet() = default;
    virtual int32_t FieldDefCount() const = 0;
    virtual TVlFieldDef FieldDef(int32_t index) const = 0;
    virtual bool IsEmpty() const = 0;
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool Eof() const = 0;
    virtual int32_t RecNo() const = 0;
    virtual void SetRecNo(int32_t value) = 0;
    virtual bool FieldIsNull(std::string_view fieldName) const = 0;
    virtual bool FieldIsBlob(std::string_view fieldName) const = 0;
    virtual std::string FieldText(std::string_view fieldName) const = 0;
};

// The name of a field data type, 0 ("Unknown") to 52 ("LargeUint"); "Unknown" outside.
std::string_view VlFieldTypeName(int32_t dataType) noexcept;

} // namespace varlo
