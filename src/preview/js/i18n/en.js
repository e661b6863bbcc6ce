/* English string table, keyed by the exact Chinese source text that the code
   passes to App.i18n.t (full-width marks, "…" and {name} placeholders
   included). Carries the rows the preview pages look up; the mobile app's own
   pages are not part of this program. */
(function (root) {
  'use strict';
  var App = root.App;
  if (!App || !App.i18n) return;

  App.i18n.add('en', {
    // 外壳 / 通用
    'Halvesta': 'Halvesta',
    '返回': 'Back',
    '取消': 'Cancel',
    '确定': 'OK',
    '关闭': 'Close',
    '运行中': 'Running',
    '停止': 'Stop',
    '启动': 'Start',
    '无': 'None',
    '暂不支持的控件：{type}': 'Unsupported control: {type}',
    '此功能需在 App 内使用': 'This feature is only available in the app',
    '模板包含非法主题，已拦截': 'Blocked an invalid topic in the template',
    '设备拒绝了这次操作': 'The device rejected this operation',
    '目标段': 'Target stage',
    '跳段': 'Jump',
    '管理员': 'Admin',

    // 报警
    '超压报警': 'Overpressure alarm',
    '隔板1温度异常': 'Shelf 1 temperature fault',
    '隔板2温度异常': 'Shelf 2 temperature fault',
    '隔板3温度异常': 'Shelf 3 temperature fault',
    '隔板4温度异常': 'Shelf 4 temperature fault',
    '隔板5温度异常': 'Shelf 5 temperature fault',
    '冷阱温度异常': 'Cold trap temperature fault',
    '真空漏气': 'Vacuum leak',

    // 设备列表
    '我的设备': 'My devices',

    // 产品库
    '简介': 'Overview',
    '图片 / 视频': 'Photos / Videos',
    '模板': 'Template',
    '当前 V': 'Current v',
    '模板文件不在': 'Template file missing',
    '参数': 'Specifications',
    '厂商': 'Manufacturer',
    '名称': 'Name',
    '你名下还没有这个机型的设备': 'You have no devices of this model',
    '机型': 'Model',

    // 扫码
    '等待数据…': 'Waiting for data…',
    '图片': 'Image',
    '视频': 'Video',
    '无法在这里播放': 'cannot be played here',
    '在系统浏览器中打开': 'Open in the system browser',

    // 拼接/参数句
    '段号要在 {min} ~ {max} 之间': 'Stage must be between {min} and {max}',
  });
})(typeof window !== 'undefined' ? window : globalThis);
