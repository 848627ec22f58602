/*
 * Maps the errno values met in file and disk work to fixed Chinese phrases for messages the user
 * reads, with values of one meaning sharing a phrase (EMFILE and ENFILE, ENXIO and ENODEV,
 * ENOTCONN and ESTALE). Any other value gets a phrase built from its number and the system's
 * strerror text.
 */
#include "support/errno_text.h"

#include <cerrno>
#include <cstring>

namespace tcs {

std::string ErrnoText(int errnum) {
  switch (errnum) {
    case ENOENT:
      return "文件或文件夹不存在";
    case EACCES:
      return "没有访问权限";
    case EPERM:
      return "不允许这样操作";
    case EEXIST:
      return "同名的文件已存在";
    case ENOTDIR:
      return "路径中有一段不是文件夹";
    case EISDIR:
      return "这是一个文件夹";
    case ENOSPC:
      return "磁盘空间不足";
    case EDQUOT:
      return "超出了磁盘配额";
    case EROFS:
      return "所在的磁盘只读";
    case EIO:
      return "磁盘读写出错";
    case ENAMETOOLONG:
      return "文件名太长";
    case ELOOP:
      return "符号链接层次太多";
    case EMFILE:
    case ENFILE:
      return "打开的文件太多";
    case EFBIG:
      return "文件太大";
    case ENOMEM:
      return "内存不足";
    case EBUSY:
      return "设备或文件正忙";
    case ETXTBSY:
      return "文件正被使用";
    case ENXIO:
    case ENODEV:
      return "设备不存在";
    case ENOTEMPTY:
      return "文件夹不是空的";
    case EXDEV:
      return "不能跨磁盘移动";
    case EINVAL:
      return "无效的参数";
    case EAGAIN:
      return "资源暂时不可用";
    case ENOTCONN:
    case ESTALE:
      return "网络文件系统已断开";
    default:
      break;
  }
  // For an unlisted value the number and strerror text are joined with full-width parentheses, as
  // in the surrounding Chinese text.
  return "系统错误 " + std::to_string(errnum) + "（" + std::strerror(errnum) + "）";
}

}  // namespace tcs
