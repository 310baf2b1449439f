<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>CAboutBox</name>
    <message>
        <source>Tavoline Version 1.0</source>
        <translation>Tavoline Version 1.0</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>关于 Tavoline</source>
        <translation>About Tavoline</translation>
    </message>
</context>
<context>
    <name>CConverterDlg</name>
    <message>
        <source>转换(&amp;F)</source>
        <translation>Convert (&amp;F)</translation>
    </message>
    <message>
        <source>转换(&amp;D)</source>
        <translation>Convert (&amp;D)</translation>
    </message>
    <message>
        <source>生成HTML</source>
        <translation>HTML</translation>
    </message>
    <message>
        <source>生成HTML（表格样式）</source>
        <translation>HTML (table)</translation>
    </message>
    <message>
        <source>生成TXT</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>预览(&amp;V)</source>
        <translation>Pre&amp;view</translation>
    </message>
    <message>
        <source>转换单个文件</source>
        <translation>Convert one picture</translation>
    </message>
    <message>
        <source>图片路径:</source>
        <translation>Path:</translation>
    </message>
    <message>
        <source>转换多个文件</source>
        <translation>Convert a folder</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>填充字符</source>
        <translation>Fill</translation>
    </message>
    <message>
        <source>批量转换时输出到文件夹:</source>
        <translation>Output folder:</translation>
    </message>
    <message>
        <source>字体大小</source>
        <translation>Font px</translation>
    </message>
    <message>
        <source>输出宽度</source>
        <translation>Width</translation>
    </message>
    <message>
        <source>全部帧</source>
        <translation>All frames</translation>
    </message>
    <message>
        <source>图片文件 (%1)</source>
        <translation>Pictures (%1)</translation>
    </message>
    <message>
        <source>中止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>正在转换: </source>
        <translation>Converting: </translation>
    </message>
    <message>
        <source>就绪!</source>
        <translation>Ready</translation>
    </message>
    <message>
        <source>转换单个文件: 图片路径</source>
        <translation>Convert one picture: path</translation>
    </message>
    <message>
        <source>转换多个文件: 图片路径</source>
        <translation>Convert a folder: path</translation>
    </message>
    <message>
        <source>批量转换时输出到文件夹</source>
        <translation>Output folder</translation>
    </message>
    <message>
        <source>Please enter no more than %1 characters.</source>
        <translation>Please enter no more than %1 characters.</translation>
    </message>
    <message>
        <source>Please enter a positive integer.</source>
        <translation>Please enter a positive integer.</translation>
    </message>
    <message>
        <source>输出宽度必须大于0!</source>
        <translation>The width must be more than 0!</translation>
    </message>
    <message>
        <source>关于 Tavoline(&amp;A)...</source>
        <translation>&amp;About Tavoline...</translation>
    </message>
    <message>
        <source>大小: %d * %d, 格式: %s</source>
        <translation>Size: %d * %d, format: %s</translation>
    </message>
    <message>
        <source>正在读取...</source>
        <translation>Reading...</translation>
    </message>
    <message>
        <source>请先选择图片!</source>
        <translation>Choose a picture first!</translation>
    </message>
    <message>
        <source>填充字符不能为空!</source>
        <translation>The fill character is empty!</translation>
    </message>
    <message>
        <source> 转换完成!</source>
        <translation>: converted</translation>
    </message>
    <message>
        <source> 转换失败!</source>
        <translation>: conversion failed!</translation>
    </message>
    <message>
        <source>转换已取消!</source>
        <translation>Conversion cancelled</translation>
    </message>
    <message>
        <source>路径选择</source>
        <translation>Choose a folder</translation>
    </message>
    <message>
        <source>请选择待转换的目录</source>
        <translation>Choose the folder of pictures to convert</translation>
    </message>
    <message>
        <source>请选择输出目录</source>
        <translation>Choose the output folder</translation>
    </message>
    <message>
        <source>请先选择图片所在路径!</source>
        <translation>Choose the folder of pictures first!</translation>
    </message>
    <message>
        <source>中止中...</source>
        <translation>Stopping...</translation>
    </message>
    <message>
        <source>转换</source>
        <translation>Convert</translation>
    </message>
    <message>
        <source>批量转换完毕!</source>
        <translation>All pictures converted</translation>
    </message>
    <message>
        <source>批量转换完毕! 已转换 %1 个, 失败 %2 个, 跳过 %3 个</source>
        <translation>Batch finished: %1 converted, %2 failed, %3 skipped</translation>
    </message>
    <message>
        <source>没有文件管理器可以打开 %1。</source>
        <translation>No file manager could open %1.</translation>
    </message>
</context>
<context>
    <name>CFolderDialog</name>
    <message>
        <source>文件夹</source>
        <translation>Folders</translation>
    </message>
</context>
<context>
    <name>COutputStatusBar</name>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>进度</source>
        <translation>Progress</translation>
    </message>
</context>
<context>
    <name>CReViewDlg</name>
    <message>
        <source>预览</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>预览页面已终止: 内存不足或进程崩溃。</source>
        <translation>The preview page has ended: out of memory, or its process crashed.</translation>
    </message>
    <message>
        <source>正在生成预览...</source>
        <translation>Making the preview...</translation>
    </message>
</context>
<context>
    <name>FailureReason</name>
    <message>
        <source>无法写入输出文件</source>
        <translation>cannot write the output</translation>
    </message>
    <message>
        <source>文件不存在</source>
        <translation>no such file</translation>
    </message>
    <message>
        <source>不是图片</source>
        <translation>not a picture</translation>
    </message>
    <message>
        <source>图片太大, 内存不足</source>
        <translation>too large to decode</translation>
    </message>
    <message>
        <source>像素太多</source>
        <translation>too many pixels</translation>
    </message>
    <message>
        <source>图片已损坏</source>
        <translation>damaged picture</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>cancelled</translation>
    </message>
    <message>
        <source>内存不足</source>
        <translation>out of memory</translation>
    </message>
    <message>
        <source>不支持的图片</source>
        <translation>unsupported picture</translation>
    </message>
    <message>
        <source>无法读取图片</source>
        <translation>cannot read the picture</translation>
    </message>
</context>
<context>
    <name>FolderPath</name>
    <message>
        <source>The folder:

%s

is invalid. Please reenter.</source>
        <translation>The folder:

%s

is invalid. Please reenter.</translation>
    </message>
    <message>
        <source>The folder:

%s

can not be created. Please double check.</source>
        <translation>The folder:

%s

can not be created. Please double check.</translation>
    </message>
    <message>
        <source>The folder:

%s

does not exist. Do you want the folder to be created?</source>
        <translation>The folder:

%s

does not exist. Do you want the folder to be created?</translation>
    </message>
</context>
<context>
    <name>PreviewCommand</name>
    <message>
        <source>无法预览此图片: %1。</source>
        <translation>Cannot preview the picture: %1.</translation>
    </message>
    <message>
        <source>以 root 身份运行时无法预览: 网页引擎的沙箱不能在 root 下启动。
请以普通用户运行 Tavoline, 或以 QTWEBENGINE_DISABLE_SANDBOX=1 启动它 (关闭沙箱)。</source>
        <translation>The preview cannot run as root: the web engine&apos;s sandbox does not start for root.
Run Tavoline as an ordinary user, or start it with QTWEBENGINE_DISABLE_SANDBOX=1 (sandbox off).</translation>
    </message>
    <message>
        <source>图片太大, 内存不足, 无法预览。
(%1)</source>
        <translation>The picture is too large to preview in the memory available.
(%1)</translation>
    </message>
</context>
</TS>
