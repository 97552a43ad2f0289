/*
 * Turns a key path into a QSettings store and reads or writes text values in it. Each public
 * function starts with Open, which gives null for a path without usable parts; reads then return
 * nothing, while the write throws. GroupKey places a value inside its section, and TextOf decides
 * which stored types count as text. No store object outlives the call that opened it.
 */
#include "vesk_utils/core/SettingsStore.h"

#include <QFileInfo>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

#include "platform/Errors.h"

namespace vesk::settings_store {
namespace {

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

// With "Software\Maker\Program" the organization becomes "Software/Maker" and the application
// "Program". A single part such as "Program" opens the store by organization alone.
std::unique_ptr<QSettings> Open(const std::u16string& keyPath, QSettings::Scope scope) {
    QString path = Q(keyPath);
    path.replace(u'\\', u'/');
    QStringList parts;
    // Parts are filtered one by one, so "..\..\Maker\Program" opens the same store as
    // "Maker\Program".
    for (const QString& p : path.split(u'/', Qt::SkipEmptyParts))
        if (p != u"." && p != u"..") parts.append(p);
    if (parts.isEmpty()) return nullptr;
    const QString application = parts.takeLast();
    const QString organization = parts.isEmpty() ? application : parts.join(u'/');
    auto s = parts.isEmpty() ? std::make_unique<QSettings>(QSettings::NativeFormat, scope, organization)
                             : std::make_unique<QSettings>(QSettings::NativeFormat, scope, organization, application);
    // Only this key's own store is read: no organisation-wide or machine-wide fallback files.
    s->setFallbacksEnabled(false);
    return s;
}

// Outer slashes are trimmed so that "\Main\" and "Main" address the same group: both give
// "Main/Size" for the name "Size". A section made of slashes alone counts as empty.
QString GroupKey(const std::u16string& section, const std::u16string& name) {
    QString group = Q(section);
    group.replace(u'\\', u'/');
    while (group.endsWith(u'/')) group.chop(1);
    while (group.startsWith(u'/')) group.remove(0, 1);
    return group.isEmpty() ? Q(name) : group + u'/' + Q(name);
}

// Whole numbers are accepted because the Windows registry hands them back as integers, while an
// INI file yields text. Other types, such as string lists, give nothing.
std::optional<std::u16string> TextOf(const QVariant& v) {
    switch (v.metaType().id()) {
        case QMetaType::QString:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::QByteArray:
            return v.toString().toStdU16String();
        default:
            return std::nullopt;
    }
}

}  // namespace

void WriteUserString(const std::u16string& keyPath, const std::u16string& section, const std::u16string& name,
                     const std::u16string& value) {
    auto s = Open(keyPath, QSettings::UserScope);
    if (!s || name.empty()) throw platform::EFileError("Invalid settings key");
    s->setValue(GroupKey(section, name), Q(value));
    // setValue only changes QSettings' cached state; sync forces the write now, so that the status
    // checked next reflects its outcome.
    s->sync();
    if (s->status() != QSettings::NoError)
        throw platform::EFileError("Cannot write settings \"" + s->fileName().toStdString() + "\"");
}

std::optional<std::u16string> ReadUserString(const std::u16string& keyPath, const std::u16string& section,
                                             const std::u16string& name) {
    auto s = Open(keyPath, QSettings::UserScope);
    if (!s || name.empty()) return std::nullopt;
    const QVariant v = s->value(GroupKey(section, name));
    if (!v.isValid()) return std::nullopt;
    // A value of an unsupported type gives the same result as a missing one, so callers cannot
    // tell the two apart.
    return TextOf(v);
}

std::optional<std::vector<std::pair<std::u16string, std::optional<std::u16string>>>> ReadMachineKeyForWrite(
    const std::u16string& keyPath) {
    auto s = Open(keyPath, QSettings::SystemScope);
    if (!s) return std::nullopt;
    // The key must exist already (it is never created) and be writable by this process.
    if (!QFileInfo::exists(s->fileName()) || !s->isWritable() || s->status() != QSettings::NoError) return std::nullopt;
    std::vector<std::pair<std::u16string, std::optional<std::u16string>>> out;
    // childKeys leaves out values in subgroups. An unconvertible value keeps its name in the list,
    // paired with nothing.
    for (const QString& k : s->childKeys()) out.emplace_back(k.toStdU16String(), TextOf(s->value(k)));
    return out;
}

}  // namespace vesk::settings_store
