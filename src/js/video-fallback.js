// A video the web view cannot play (no decoder for its codec, a broken file)
// gives way to a line that names the file, says it cannot be played here and
// links to it, since the system browser may still play it: never a silent
// black box. One watcher per document catches every video drawn there,
// whenever it is drawn. The file's name: the markup's data-filename, else
// what the page's nameAt(address) knows, else the address's last part.
import { esc, externalLinkHtml } from './ui.js';

// The last <source> of a video failing means none of them can play.
function failedVideo(target) {
  if (target?.localName === 'video') return target;
  const video = target?.localName === 'source' ? target.parentElement : null;
  if (video?.localName !== 'video') return null;
  const sources = video.querySelectorAll(':scope > source');
  return sources[sources.length - 1] === target ? video : null;
}

// A broken file whose index is whole can "play" to its end without one
// frame; a file without a video track (sound only) is no failure.
const endedWithoutPicture = (video) => video.ended && !video.videoWidth && video.videoTracks?.length > 0;

function fileName(video, address, nameAt) {
  const known = video.dataset.filename || nameAt(address);
  if (known) return known;
  const last = address.split(/[?#]/)[0].split('/').pop() || address;
  try {
    return decodeURIComponent(last);
  } catch {
    return last;
  }
}

function giveWay(video, address, nameAt) {
  if (!video.isConnected) return;
  const line = video.ownerDocument.createElement('div');
  line.className = 'video-failed';
  line.innerHTML = `<span><b>${esc(fileName(video, address, nameAt))}</b> 无法在这里播放</span>`
    + (address ? externalLinkHtml(address, '在系统浏览器中打开') : '');
  // A video inside a tile or card button: the link alone acts.
  line.querySelector('a')?.addEventListener('click', (event) => event.stopPropagation());
  video.replaceWith(line);
}

export function watchVideos(doc, nameAt = () => '') {
  doc.addEventListener('error', (event) => {
    const video = failedVideo(event.target);
    if (video) giveWay(video, event.target.src || video.currentSrc, nameAt);
  }, true);
  doc.addEventListener('ended', (event) => {
    if (event.target.localName === 'video' && endedWithoutPicture(event.target)) giveWay(event.target, event.target.currentSrc, nameAt);
  }, true);
  // What failed before the watcher came.
  for (const video of doc.querySelectorAll('video')) {
    if (video.error || endedWithoutPicture(video)) giveWay(video, video.currentSrc || video.src, nameAt);
  }
}
