// A video the web view cannot play gives way to a line that names the file,
// says it cannot be played here and links to it, since the system browser may
// still play it: never a silent black box. One watcher per document catches
// every video drawn there, whenever it is drawn. The file's name: the
// markup's data-filename, else what the page's nameAt(address) knows, else
// the address's last part. The line's texts go through the page's t().
import { esc, externalLinkHtml } from './ui.js';

// The last <source> of a video failing means none of them can play.
function failedVideo(target) {
  if (target?.localName === 'video') return target;
  const video = target?.localName === 'source' ? target.parentElement : null;
  if (video?.localName !== 'video') return null;
  const sources = video.querySelectorAll(':scope > source');
  return sources[sources.length - 1] === target ? video : null;
}

// Data loaded without a picture size is a black box whatever the file holds:
// a broken file whose index is whole, a picture no decoder takes while its
// sound plays, sound alone. It would only show so once played, so it is told
// at once. The size only counts once the media's tracks are known: WebKitGTK
// reports a size with its tracks, which it lists all at once and may list
// after the data has loaded; a web view without track lists knows the size
// with the metadata.
const tracksKnown = (video) => !video.videoTracks || video.videoTracks.length + video.audioTracks.length > 0;

function judgeLoaded(video, page) {
  if (video.readyState < video.HAVE_CURRENT_DATA || video.videoWidth) return;
  if (tracksKnown(video)) {
    giveWay(video, video.currentSrc, page);
    return;
  }
  for (const list of [video.videoTracks, video.audioTracks]) {
    list.addEventListener('addtrack', () => judgeLoaded(video, page), { once: true });
  }
}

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

function giveWay(video, address, { nameAt, t }) {
  if (!video.isConnected) return;
  const line = video.ownerDocument.createElement('div');
  line.className = 'video-failed';
  line.innerHTML = `<span><b>${esc(fileName(video, address, nameAt))}</b> ${esc(t('无法在这里播放'))}</span>`
    + (address ? externalLinkHtml(address, t('在系统浏览器中打开')) : '');
  // A video inside a tile or card button: the link alone acts.
  line.querySelector('a')?.addEventListener('click', (event) => event.stopPropagation());
  video.replaceWith(line);
}

export function watchVideos(doc, { nameAt = () => '', t = (text) => text } = {}) {
  const page = { nameAt, t };
  doc.addEventListener('error', (event) => {
    const video = failedVideo(event.target);
    if (video) giveWay(video, event.target.src || video.currentSrc, page);
  }, true);
  doc.addEventListener('loadeddata', (event) => {
    if (event.target.localName === 'video') judgeLoaded(event.target, page);
  }, true);
  // What failed or loaded before the watcher came.
  for (const video of doc.querySelectorAll('video')) {
    if (video.error) giveWay(video, video.currentSrc || video.src, page);
    else judgeLoaded(video, page);
  }
}
