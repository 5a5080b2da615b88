/*
 * Turns command-line arguments into a MicrophoneRequest, and turns requests and answers into JSON
 * text and back. The arguments pass through of, asksForRequest and parse, which gives either a
 * whole request or one message, never both. In RequestWire each encode has a matching decoder that
 * checks the fields' types before using them and returns nullopt for text it cannot accept. The
 * property names are written out on both sides, so a change to one must be made in its
 * counterpart.
 */
#include "app/MicrophoneRequest.h"

#include "app/InformationArgument.h"

#include <ctime>

namespace RequestArguments
{
    // Only whole options match, apart from the joined --microphone= form: "--set=a" alone does not
    // make the arguments a request.
    bool asksForRequest (const juce::StringArray& arguments)
    {
        for (const auto& argument : arguments)
            if (argument == "--status" || argument == "--set" || argument == "--json"
                || argument == "--microphone" || argument.startsWith ("--microphone="))
                return true;

        return false;
    }

    // Walks the arguments once and stops at the first error. --set opens a run of settings and
    // every other accepted option closes it: "--set a=1 b=2 --json" gives two settings, while
    // "--set a=1 --json b=2" fails at b=2.
    Parsed parse (const juce::StringArray& arguments)
    {
        MicrophoneRequest request;
        bool inSettings = false;
        bool sawSet = false;
        bool microphoneGiven = false;

        for (int i = 0; i < arguments.size(); ++i)
        {
            const auto& argument = arguments[i];

            if (argument == "--status" || argument == "--json")
            {
                // --status stores nothing of its own, since a request without settings already
                // asks for the state alone. Once --json is seen, a later --status must not clear
                // it.
                request.json = request.json || argument == "--json";
                inSettings = false;
            }
            else if (argument == "--set")
            {
                // inSettings ends with the run, but sawSet stays, so that "--set --json" is still
                // caught after the loop.
                inSettings = sawSet = true;
            }
            else if (argument == "--microphone" || argument.startsWith ("--microphone="))
            {
                if (microphoneGiven)
                    return { std::nullopt, "kestrola: --microphone is given twice." };

                const bool joined = argument.startsWith ("--microphone=");

                if (! joined && i + 1 >= arguments.size())
                    return { std::nullopt, "kestrola: --microphone needs a name or a serial number." };

                // The separate form takes the next argument whatever it looks like, even one that
                // starts with a dash; the check above keeps ++i in range. The joined form cuts at
                // the first "=", so "--microphone=a=b" names "a=b".
                request.microphone = joined ? argument.fromFirstOccurrenceOf ("=", false, false) : arguments[++i];
                microphoneGiven = true;
                inSettings = false;

                if (request.microphone.trim().isEmpty())
                    return { std::nullopt, "kestrola: --microphone needs a name or a serial number." };
            }
            else if (inSettings && ! argument.startsWith ("-") && argument.containsChar ('='))
            {
                // Only the first "=" divides: "a=b=c" is the name "a" with the value "b=c". A
                // negative value such as "a=-3" passes, since the dash is looked for only at the
                // argument's start. Repeated names are all kept, in order.
                request.settings.emplace_back (argument.upToFirstOccurrenceOf ("=", false, false),
                                               argument.fromFirstOccurrenceOf ("=", false, false));
            }
            else if (! inSettings && ! argument.startsWith ("-") && argument.containsChar ('='))
            {
                return { std::nullopt, "kestrola: \"" + argument + "\" is a setting; put --set before it." };
            }
            else if (inSettings && ! argument.startsWith ("-"))
            {
                return { std::nullopt, "kestrola: \"" + argument + "\" is not NAME=VALUE, as --set takes." };
            }
            else
            {
                return { std::nullopt, unknownArgumentMessage (argument) };
            }
        }

        if (sawSet && request.settings.empty())
            return { std::nullopt, "kestrola: --set needs at least one NAME=VALUE." };

        return { request, {} };
    }

    juce::StringArray of (int argc, const char* const* argv)
    {
        juce::StringArray arguments;

        for (int i = 1; i < argc; ++i)
            arguments.add (juce::String::fromUTF8 (argv[i]));

        return arguments;
    }
}

namespace RequestWire
{
    juce::int64 monotonicNowMs()
    {
        timespec now {};
        ::clock_gettime (CLOCK_MONOTONIC, &now);
        // 5 s and 250000000 ns give 5250. The cast comes before the multiplication, so that it is
        // done in 64 bits whatever the width of tv_sec.
        return (juce::int64) now.tv_sec * 1000 + now.tv_nsec / 1000000;
    }

    juce::String encode (const MicrophoneRequest& request)
    {
        juce::Array<juce::var> settings;

        // Each setting is a pair in an array, not a property of an object, so that the order and
        // repeated names survive.
        for (const auto& [name, value] : request.settings)
            settings.add (juce::Array<juce::var> { name, value });

        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty ("settings", settings);
        object->setProperty ("microphone", request.microphone);
        object->setProperty ("json", request.json);

        // Left out when there is no deadline; decodeRequest reads a missing "expires" as none.
        if (request.expiresAtMs.has_value())
            object->setProperty ("expires", *request.expiresAtMs);

        // The var takes over the released object and frees it by reference count; true keeps the
        // JSON on one line.
        return juce::JSON::toString (juce::var (object.release()), true);
    }

    std::optional<MicrophoneRequest> decodeRequest (const juce::String& text)
    {
        juce::var parsed;

        if (! juce::JSON::parse (text, parsed).wasOk() || ! parsed.isObject())
            return std::nullopt;

        const auto settings = parsed["settings"];
        const auto microphone = parsed["microphone"];
        const auto json = parsed["json"];

        if (! settings.isArray() || ! microphone.isString() || ! json.isBool())
            return std::nullopt;

        MicrophoneRequest request;
        request.microphone = microphone.toString();
        request.json = (bool) json;

        // The parser gives an int or an int64 depending on the number's size, so both are
        // accepted. A missing value is void and means no deadline; any other type refuses the
        // request.
        if (const auto expires = parsed["expires"]; expires.isInt() || expires.isInt64())
            request.expiresAtMs = (juce::int64) expires;
        else if (! expires.isVoid())
            return std::nullopt;

        for (const auto& setting : *settings.getArray())
        {
            // One malformed pair refuses the whole request, so that no part of it is made on its
            // own.
            if (! setting.isArray() || setting.size() != 2 || ! setting[0].isString() || ! setting[1].isString())
                return std::nullopt;

            request.settings.emplace_back (setting[0].toString(), setting[1].toString());
        }

        return request;
    }

    juce::String encode (const RequestAnswer& answer)
    {
        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty ("status", answer.status);
        object->setProperty ("out", answer.out);
        object->setProperty ("err", answer.err);
        object->setProperty ("coming", answer.microphoneComing);
        return juce::JSON::toString (juce::var (object.release()), true);
    }

    std::optional<RequestAnswer> decodeAnswer (const juce::String& text)
    {
        juce::var parsed;

        if (! juce::JSON::parse (text, parsed).wasOk() || ! parsed.isObject())
            return std::nullopt;

        const auto status = parsed["status"];

        if (! status.isInt() || ! parsed["out"].isString() || ! parsed["err"].isString())
            return std::nullopt;

        // A panel of a version that did not tell it says nothing of a microphone coming.
        return RequestAnswer { (int) status, parsed["out"].toString(), parsed["err"].toString(), (bool) parsed["coming"] };
    }
}
