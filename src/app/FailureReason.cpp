/*
 * Maps each decoding failure kind to a text translated in the FailureReason context, looked up
 * when it is called so that it follows the installed translator.
 */
#include "FailureReason.h"

#include <QCoreApplication>

QString FailureReason::For(DecodeFailure failure)
{
    switch (failure) {
    // None shares the write-failure text: a conversion that failed with no decoding kind failed
    // while writing its output.
    case DecodeFailure::None:
    case DecodeFailure::Unwritable:
        return QCoreApplication::translate("FailureReason", "无法写入输出文件");
    case DecodeFailure::Missing:
        return QCoreApplication::translate("FailureReason", "文件不存在");
    case DecodeFailure::NotAPicture:
        return QCoreApplication::translate("FailureReason", "不是图片");
    case DecodeFailure::TooLarge:
        return QCoreApplication::translate("FailureReason", "图片太大, 内存不足");
    case DecodeFailure::TooManyPixels:
        return QCoreApplication::translate("FailureReason", "像素太多");
    case DecodeFailure::Damaged:
        return QCoreApplication::translate("FailureReason", "图片已损坏");
    case DecodeFailure::Cancelled:
        return QCoreApplication::translate("FailureReason", "已取消");
    case DecodeFailure::OutOfMemory:
        return QCoreApplication::translate("FailureReason", "内存不足");
    case DecodeFailure::Unsupported:
        return QCoreApplication::translate("FailureReason", "不支持的图片");
    case DecodeFailure::Unreadable:
        return QCoreApplication::translate("FailureReason", "无法读取图片");
    }
    // Reached only for a value that matches none of the cases above, and it then gives an empty
    // reason.
    return QString();
}
