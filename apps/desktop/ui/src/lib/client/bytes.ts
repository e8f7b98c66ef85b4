// Byte answers that the client turns into records.

export interface StoryboardFrame {
  time: number;
  jpeg: Uint8Array;
}

// The frame's time (f64 little-endian) and then its JPEG; fewer than 8 bytes is no picture.
export function readStoryboardFrame(buf: ArrayBuffer): StoryboardFrame | null {
  if (buf.byteLength < 8) return null;
  return { time: new DataView(buf).getFloat64(0, true), jpeg: new Uint8Array(buf, 8) };
}

export interface PreviewPicture {
  time: number;
  exact: boolean;
  pixels: ImageData;
}

type MakeImage = (pixels: Uint8ClampedArray, width: number, height: number) => ImageData;
const imageData: MakeImage = (pixels, width, height) =>
  new ImageData(pixels as Uint8ClampedArray<ArrayBuffer>, width, height);

// width u32, height u32, time f64, exact u32 (all little-endian), then width × height RGBA
// pixels; fewer than 20 bytes, or too few pixels for the size, is no picture.
export function readPreview(buf: ArrayBuffer, make: MakeImage = imageData): PreviewPicture | null {
  if (buf.byteLength < 20) return null;
  const v = new DataView(buf);
  const width = v.getUint32(0, true);
  const height = v.getUint32(4, true);
  if (buf.byteLength - 20 < width * height * 4) return null;
  const pixels = new Uint8ClampedArray(buf, 20, width * height * 4);
  return { time: v.getFloat64(8, true), exact: v.getUint32(16, true) === 1, pixels: make(pixels, width, height) };
}
