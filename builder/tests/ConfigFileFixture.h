// A private folder per test and helpers to write and read its files byte for byte.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class ConfigFileTest : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return FFolder.filePath(name); }

    QString Write(const QByteArray& bytes, const QString& name = QStringLiteral("test.vlk")) const {
        QFile file(Path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return file.fileName();
    }

    static QByteArray Read(const QString& fileName) {
        QFile file(fileName);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << fileName.toStdString();
        return file.readAll();
    }

    QTemporaryDir FFolder;
};
