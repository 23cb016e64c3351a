#!/usr/bin/env bash
# Makes the media fixtures and their RGBA oracles with Debian's ffmpeg tool.
#   tests/media/make_fixtures.sh OUT_DIR
# Everything is small and short so that the suites stay fast, also under the sanitizers.
set -euo pipefail
out=${1:?usage: make_fixtures.sh OUT_DIR}
mkdir -p "$out"
cd "$out"
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
oracle() {  # oracle INPUT OUTPUT [extra output options...]
  local in=$1 o=$2; shift 2
  ff -i "$in" "$@" -sws_flags bilinear -pix_fmt rgba -f rawvideo "$o"
}

# Video: 160x120 at 25 fps, 3 s (75 frames), H.264 with B-frames, one key frame per second.
src="testsrc2=size=160x120:rate=25:duration=3"
x264=(-c:v libx264 -preset veryfast -pix_fmt yuv420p -bf 3 -g 25 -keyint_min 25 -sc_threshold 0)
ff -f lavfi -i "$src" "${x264[@]}" -movflags +faststart h264_bframes.mp4
ff -f lavfi -i "$src" "${x264[@]}" h264_bframes.avi
ff -f lavfi -i "$src" "${x264[@]}" h264.mkv
ff -f lavfi -i "testsrc2=size=160x120:rate=25:duration=2" -c:v libvpx-vp9 -deadline realtime \
   -cpu-used 8 -g 25 -pix_fmt yuv420p vp9.webm
# One key frame at the start and none after: every picture depends on all before it.
ff -f lavfi -i "$src" -c:v libx264 -preset veryfast -pix_fmt yuv420p -bf 3 -g 1000 \
   -sc_threshold 0 one_key.mp4
ff -f lavfi -i "testsrc2=size=160x120:rate=25:duration=2" -c:v libvpx-vp9 -deadline realtime \
   -cpu-used 8 -g 1000 -pix_fmt yuv420p one_key.webm
# 29.97 fps in Matroska: its millisecond timestamps fall up to half a millisecond before or
# after index / rate.
ff -f lavfi -i "testsrc2=size=160x120:rate=30000/1001:duration=2" "${x264[@]}" ntsc.mkv
# Open GOPs, as x265 writes them by default and x264 with open-gop: the pictures shown just before
# a key frame come after it in the file and are decoded from the key frame before. HEVC has key
# frames at 30 and 60 (also in Matroska), H.264 at 25 and 50.
ff -f lavfi -i "testsrc2=size=160x120:rate=25:duration=2.6" -c:v libx265 -preset ultrafast \
   -x265-params "keyint=30:min-keyint=30:scenecut=0:log-level=error" -pix_fmt yuv420p hevc_open_gop.mp4
ff -i hevc_open_gop.mp4 -c copy hevc_open_gop.mkv
ff -f lavfi -i "testsrc2=size=160x120:rate=25:duration=2.4" "${x264[@]}" -x264-params open-gop=1 \
   h264_open_gop.mp4
# VP9 from libvpx's realtime mode (like vp9.webm) with Opus and with Vorbis sound.
vp9_rt=(-f lavfi -i "testsrc2=size=160x120:rate=25:duration=2"
        -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=2"
        -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -g 25 -pix_fmt yuv420p)
ff "${vp9_rt[@]}" -c:a libopus vp9_realtime_opus.webm
ff "${vp9_rt[@]}" -c:a libvorbis vp9_realtime_vorbis.webm
# AV1, which FFmpeg decodes with libdav1d: on several threads it holds finished frames and takes no
# further packet until they are read.
ff -f lavfi -i "testsrc2=size=160x120:rate=25:duration=2" -c:v librav1e -speed 10 -pix_fmt yuv420p av1.webm
oracle hevc_open_gop.mp4 hevc_open_gop.mp4.rgba
oracle h264_open_gop.mp4 h264_open_gop.mp4.rgba
for name in vp9_realtime_opus vp9_realtime_vorbis av1; do
  oracle "$name.webm" "$name.webm.rgba" -map 0:v
done
# Files as cameras, phones, recorders and ffmpeg's own transport streams make them, each picture
# with its frame number drawn on it and mono sound; every one has its pictures decoded by ffmpeg
# as the oracle (.rgba), their times (.times), the container's start (.start), the sound's start
# (.astart) and its samples as 32-bit floats (.f32). MPEG-TS from ffmpeg starts near 1.4 s.
numbered() {  # numbered RATE SECONDS
  echo "testsrc2=size=160x120:rate=$1:duration=$2,drawtext=text='%{frame_num}':fontsize=48:fontcolor=white:x=8:y=8"
}
mono="sine=frequency=440:sample_rate=48000:duration=3"
ff -f lavfi -i "$(numbered 25 3)" -f lavfi -i "$mono" "${x264[@]}" -c:a aac ts_h264_aac.ts
ff -f lavfi -i "$(numbered 25 3)" -f lavfi -i "$mono" -c:v mpeg2video -q:v 4 -g 12 -bf 2 \
   -pix_fmt yuv420p -c:a mp2 ts_mpeg2_mp2.ts
ff -f lavfi -i "$(numbered 25 3)" -f lavfi -i "$mono" "${x264[@]}" -c:a aac -output_ts_offset 1000 shifted.mkv
ff -f lavfi -i "$(numbered 25 3)" -f lavfi -i "$mono" "${x264[@]}" -c:a aac -output_ts_offset 1000 shifted.ts
ff -f lavfi -i "$(numbered 25 4)" -c:v libx264 -preset veryfast -pix_fmt yuv420p -bf 3 -g 1000 \
   -sc_threshold 0 ts_one_key.ts
ff -i hevc_open_gop.mp4 -c copy hevc_open_gop.ts
# A phone clip that dropped frames 30-39 and 60-79 (gaps of 10 and 20 frames) and kept the rest
# at their own times; 24000/1001 fps; a WebM whose sound (and so its container) lasts 0.1 s
# longer than its last picture.
ff -f lavfi -i "$(numbered 25 4)" -f lavfi -i "$mono" \
   -vf "select='not(between(n\,30\,39))*not(between(n\,60\,79))'" -fps_mode passthrough \
   "${x264[@]}" -c:a aac -shortest gaps.mp4
ff -f lavfi -i "$(numbered 24000/1001 3)" "${x264[@]}" ntsc24.mp4
ff -f lavfi -i "$(numbered 25 2)" -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=2.1" \
   -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -g 25 -pix_fmt yuv420p -c:a libopus opus_tail.webm
# Sound that starts half a second after the picture.
ff -f lavfi -i "$(numbered 25 3)" -itsoffset 0.5 -f lavfi -i "$mono" "${x264[@]}" -c:a aac late_sound.mp4
for name in ts_h264_aac.ts ts_mpeg2_mp2.ts shifted.mkv shifted.ts ts_one_key.ts hevc_open_gop.ts \
            gaps.mp4 ntsc24.mp4 opus_tail.webm late_sound.mp4; do
  ff -i "$name" -map 0:v -fps_mode passthrough -sws_flags bilinear -pix_fmt rgba -f rawvideo "$name.rgba"
  ffprobe -v error -select_streams v:0 -show_entries frame=best_effort_timestamp_time -of csv=p=0 \
    "$name" > "$name.times"
  ffprobe -v error -show_entries format=start_time -of csv=p=0 "$name" > "$name.start"
  if [ -n "$(ffprobe -v error -select_streams a:0 -show_entries stream=index -of csv=p=0 "$name")" ]; then
    ffprobe -v error -select_streams a:0 -show_entries stream=start_time -of csv=p=0 "$name" > "$name.astart"
    ff -i "$name" -map 0:a -c:a pcm_f32le -f f32le "$name.f32"
  fi
done

# Five minutes with one key frame at the start: a far seek decodes every picture before its
# target. A plain picture at a low quality keeps the file small and quick to make.
ff -f lavfi -i "testsrc=size=320x240:rate=25:duration=300" -c:v libx264 -preset ultrafast -crf 40 \
   -g 100000 -keyint_min 100000 -sc_threshold 0 -pix_fmt yuv420p long_one_key.mp4
oracle h264_bframes.mp4 h264_bframes.mp4.rgba
oracle ntsc.mkv ntsc.mkv.rgba
oracle h264_bframes.avi h264_bframes.avi.rgba
oracle h264.mkv h264.mkv.rgba
oracle vp9.webm vp9.webm.rgba
oracle one_key.mp4 one_key.mp4.rgba
oracle one_key.webm one_key.webm.rgba

# A 1920x1080 video of 2 s at 10 fps, and its thumbnail oracle: frame 2 (a tenth of the way in)
# scaled to 320x180 in one bilinear pass.
ff -f lavfi -i "testsrc2=size=1920x1080:rate=10:duration=2" -c:v libx264 -preset ultrafast \
   -pix_fmt yuv420p -g 10 hd.mp4
ff -i hd.mp4 -vf "select=eq(n\,2),scale=320:180" -frames:v 1 -sws_flags bilinear -pix_fmt rgba \
   -f rawvideo hd_thumb.rgba

# Still images in every imported image format (64x48), each with its oracle.
ff -f lavfi -i "testsrc2=size=64x48:rate=1" -frames:v 1 still.png
for ext in jpg jpeg png gif bmp webp; do
  ff -i still.png -frames:v 1 "image.$ext"
  oracle "image.$ext" "image.$ext.rgba"
done
# An animated GIF: 10 frames at 10 fps.
ff -f lavfi -i "testsrc2=size=64x48:rate=10:duration=1" animated.gif
oracle animated.gif animated.gif.rgba

# Audio: 1 s of tone, stereo, in every imported audio format; a 5.1 WAV; an MP3 with a cover.
tone="sine=frequency=440:sample_rate=44100:duration=1"
ff -f lavfi -i "$tone" -ac 2 tone.wav
ff -f lavfi -i "$tone" -ac 2 -c:a flac tone.flac
ff -f lavfi -i "$tone" -ac 2 -c:a aac tone.aac
ff -f lavfi -i "$tone" -ac 2 -c:a aac tone.m4a
ff -f lavfi -i "$tone" -ac 2 -c:a libvorbis tone.ogg
ff -f lavfi -i "$tone" -ac 2 -c:a libmp3lame tone.mp3
ff -f lavfi -i "$tone" -af "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0" surround51.wav
ff -f lavfi -i "$tone" -i still.png -map 0:a -map 1:v -ac 2 -c:a libmp3lame -c:v png \
   -disposition:v attached_pic -id3v2_version 3 cover.mp3
oracle cover.mp3 cover.mp3.rgba -map 0:v -frames:v 1
# 3 s of silence and 3 s of a full-scale square wave, for the waveform pictures.
ff -f lavfi -i "anullsrc=r=8000:cl=mono" -t 3 -c:a pcm_s16le silence.wav
ff -f lavfi -i "aevalsrc='if(lt(mod(t*500\,1)\,0.5)\,1\,-1)':s=8000:d=3" -c:a pcm_f32le square.wav

# Sound whose container and stream give no duration (Matroska written to a pipe).
ff -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=1" -c:a libvorbis -f matroska \
   pipe:1 > no_duration.mka
# A file with neither video nor audio.
printf '1\n00:00:00,000 --> 00:00:01,000\nhello\n' > subtitles.srt

# Files that are no media at all.
: > empty.mp4
echo "not a video" > text.mp4
touch stamp
